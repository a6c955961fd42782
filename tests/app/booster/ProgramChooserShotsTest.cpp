// The own-game dialog (Qt's, where no portal answers) as the user sees it:
// every column's heading and cells whole, dates with a Russian month, the
// filter named for what it lists, and the dialog drawn. A program fixes its
// locale and scale when it starts, so the look is checked again in a
// program of its own for each locale and scale, on a display of the test's
// own. With VESK_SHELL_SHOTS naming a folder the pictures are saved there.
#include "BoosterFixture.h"
#include "PrivateBus.h"
#include "PrivateDisplay.h"
#include "ScreenPixels.h"
#include "TestFiles.h"

#include "desktop/AppIdentity.h"
#include "shell/AppParts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vesk;
using namespace vesk::test;
using quelt::test::writeFile;

namespace {

QFileDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A file of the listing and when it was last changed: the widest months
// Russian abbreviates, late in the day.
struct Listed {
    const char* name;
    QDateTime changed;
    const char* month;  // how the month's word begins
};

QDateTime changedOn(int month, int day, int hour, int minute) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// What keeps the text of the cell at `index` from showing whole; empty when
// nothing does. An item view leaves PM_FocusFrameHMargin + 1 on each side of
// a cell's text, and the name's icon beside it.
QString cutShort(const QTreeView& view, const QModelIndex& index) {
    const QString text = index.data().toString();
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int room = view.visualRect(index).width() - 2 * margin;
    if (!index.data(Qt::DecorationRole).isNull()) room -= view.iconSize().width() + 2 * margin;
    const int needed = view.fontMetrics().horizontalAdvance(text);
    if (needed <= room) return {};
    return QStringLiteral("«%1» needs %2 of %3").arg(text).arg(needed).arg(room);
}

// The same for a column's heading, which keeps room for the sort arrow
// whichever column the user sorts by.
QString headingCutShort(const QHeaderView& header, int column) {
    const QString text = header.model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    const int arrow = header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header);
    const int room = header.sectionSize(column) - 3 * margin - arrow;
    const int needed = header.fontMetrics().horizontalAdvance(text);
    if (needed <= room) return {};
    return QStringLiteral("heading «%1» needs %2 of %3").arg(text).arg(needed).arg(room);
}

// Whether `image` of the view's window shows the text of the cell at
// `index`: enough of the cell's pixels differ from the listing's background.
bool showsText(const QImage& image, const QTreeView& view, const QModelIndex& index, qreal ratio) {
    const QRect cell = view.visualRect(index);
    const QPoint at = view.viewport()->mapTo(view.window(), cell.topLeft());
    const QRect pixels(qRound(at.x() * ratio), qRound(at.y() * ratio), qRound(cell.width() * ratio),
                       qRound(cell.height() * ratio));
    if (cell.isEmpty() || !image.rect().contains(pixels)) return false;
    const QColor base = view.palette().color(QPalette::Base);
    return quelt::test::ScreenPixels::share(image.copy(pixels), base) < 0.95;
}

class OwnGameDialog : public BoosterFixture {};

}  // namespace

// On this display, in this process's locale and scale.
TEST_F(OwnGameDialog, ShowsItsColumnsWholeInRussian) {
    // The program's own start: Qt's texts in Russian.
    QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
    ASSERT_TRUE(translator) << "Qt's Russian translations are not installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    BoosterModel::Services s = services();
    s.chooseApp = AppParts::gameChooser(bus.connection(QStringLiteral("program")));
    model = std::make_unique<BoosterModel>(conn, std::move(s));
    settle();

    QTemporaryDir games;
    const Listed listed[] = {
        {"Игры", changedOn(2, 28, 22, 22), "фев"},
        {"quake.x86_64", changedOn(9, 30, 23, 59), "сен"},
        {"Своя игра.desktop", changedOn(11, 29, 21, 45), "ноя"},
    };
    ASSERT_TRUE(QDir(games.path()).mkdir(QString::fromUtf8(listed[0].name)));
    writeFile(games.filePath(QString::fromUtf8(listed[1].name)), QByteArray(35666, 'x'), true);
    writeFile(games.filePath(QString::fromUtf8(listed[2].name)),
              "[Desktop Entry]\nType=Application\nName=Игра\nExec=/bin/true\n");
    writeFile(games.filePath(QStringLiteral("notes.txt")), "not a program");
    // The folder too, which QFile cannot open to set its time.
    for (const Listed& entry : listed) {
        const QByteArray path = QFile::encodeName(games.filePath(QString::fromUtf8(entry.name)));
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(entry.changed.toSecsSinceEpoch()), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0) << entry.name;
    }

    model->addCustom();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->setDirectory(games.path());
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible()) << "the dialog opens with its columns";
    QAbstractItemModel* listing = view->model();
    // Held across the event loop, where the file model may lay its rows out
    // again as its watcher reports the folder.
    QMap<QString, QPersistentModelIndex> rows;
    QStringList order;
    // Loaded, sorted by name with the folder first, and every row laid out
    // in sight.
    const bool loaded = QTest::qWaitFor(
        [&] {
            rows.clear();
            order.clear();
            bool laidOut = true;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < listing->rowCount(root); ++row) {
                const QModelIndex name = listing->index(row, 0, root);
                rows.insert(name.data().toString(), name);
                order.append(name.data().toString());
                const QRect place = view->visualRect(name);
                laidOut = laidOut && !place.isEmpty() && view->viewport()->rect().contains(place);
            }
            return rows.size() == 3 && laidOut &&
                   order.first() == QString::fromUtf8(listed[0].name);
        },
        30000);
    ASSERT_TRUE(loaded) << order.join(u',').toStdString();

    // The filter is named for what is listed.
    auto* filter = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->currentText(), QStringLiteral("Программы"));
    EXPECT_EQ(filter->count(), 1);

    for (const Listed& entry : listed) {
        SCOPED_TRACE(entry.name);
        const QModelIndex name = rows.value(QString::fromUtf8(entry.name));
        ASSERT_TRUE(name.isValid());
        // A Russian month, as Russian writes it short, whatever the locale.
        const QString date = name.siblingAtColumn(3).data().toString();
        const QRegularExpression russian(
            QStringLiteral("%1 %2\\S* 2026 %3")
                .arg(entry.changed.date().day())
                .arg(QString::fromUtf8(entry.month), entry.changed.time().toString(u"HH:mm")));
        EXPECT_TRUE(russian.match(date).hasMatch()) << date.toStdString();
        EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << date.toStdString();
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(cutShort(*view, name.siblingAtColumn(column)), QString()) << column;
    }
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(headingCutShort(*view->header(), column), QString()) << column;
    // Every column in sight: no scrolling sideways to find one.
    const QHeaderView* header = view->header();
    EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3),
              view->viewport()->width());

    // Drawn, as the screen shows it: the dialog and every row's texts.
    QImage image;
    const QColor window = dialog->palette().color(QPalette::Window);
    const qreal ratio = dialog->devicePixelRatio();
    QStringList blank;
    const bool drawn = QTest::qWaitFor(
        [&] {
            image = QGuiApplication::platformName() == QLatin1String("xcb")
                        ? quelt::test::ScreenPixels::grab(dialog->windowTitle())
                        : dialog->grab().toImage();
            blank.clear();
            for (const QModelIndex name : std::as_const(rows))
                for (int column = 0; column < 4; ++column)
                    if (const QModelIndex cell = name.siblingAtColumn(column);
                        !cell.data().toString().isEmpty() && !showsText(image, *view, cell, ratio))
                        blank.append(cell.data().toString());
            return quelt::test::ScreenPixels::painted(image, window, 0.2) && blank.isEmpty();
        },
        30000);
    EXPECT_TRUE(drawn) << quelt::test::ScreenPixels::describe(image, window)
                       << "; blank: " << blank.join(u", ").toStdString();
    EXPECT_EQ(image.width(), qRound(dialog->width() * ratio));
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    const QString shown = QStringLiteral("%1-%2x").arg(QLocale::system().name()).arg(ratio);
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(
            image.save(QDir(folder).filePath(QStringLiteral("own-game-%1.png").arg(shown))));
    }
    std::cout << "shown in " << shown.toStdString() << std::endl;

    // Sorted by a heading, the folder still first, then by size and date
    // as numbers, not as the texts shown.
    const auto sortedBy = [&](int column) {
        view->sortByColumn(column, Qt::AscendingOrder);
        QStringList names;
        for (int row = 0; row < listing->rowCount(view->rootIndex()); ++row)
            names.append(listing->index(row, 0, view->rootIndex()).data().toString());
        return names;
    };
    const QStringList bySize{QString::fromUtf8(listed[0].name), QString::fromUtf8(listed[2].name),
                             QString::fromUtf8(listed[1].name)};
    EXPECT_EQ(sortedBy(1), bySize);
    const QStringList byDate{QString::fromUtf8(listed[0].name), QString::fromUtf8(listed[1].name),
                             QString::fromUtf8(listed[2].name)};
    EXPECT_EQ(sortedBy(3), byDate);

    dialog->reject();
    settle();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// In a program of its own for each locale and scale; some start with the
// narrow columns an earlier version kept in Qt's settings.
TEST(OwnGameDialogEverywhere, ShowsItsColumnsWholeInEveryLocaleAndScale) {
    const quelt::test::PrivateDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    struct Look {
        const char* locale;
        int scale;
        bool keptNarrow;
        const char* shown;
    };
    const Look looks[] = {
        {"C", 1, false, "C-1x"},
        {"C", 2, true, "C-2x"},
        {"ru_RU.UTF-8", 1, true, "ru_RU-1x"},
        {"ru_RU.UTF-8", 2, false, "ru_RU-2x"},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.shown);
        QTemporaryDir config;
        if (look.keptNarrow) {
            // The header's state as Qt's dialog saves it: the names wide,
            // the other columns narrow.
            QStandardItemModel columns(0, 4);
            QTreeView tree;
            tree.setModel(&columns);
            for (int column = 0; column < 4; ++column)
                tree.header()->resizeSection(column, column == 0 ? 250 : 30);
            QSettings kept(config.filePath(QStringLiteral("QtProject.conf")), QSettings::IniFormat);
            kept.setValue(QStringLiteral("FileDialog/treeViewHeader"), tree.header()->saveState());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(look.scale));
        environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(look.locale));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(look.locale));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=OwnGameDialog.ShowsItsColumnsWholeInRussian")});
        // A cold start on a loaded machine; a test that hangs ends here.
        const bool finished = program.waitForFinished(180000);
        if (!finished) program.kill();
        program.waitForFinished(5000);
        const QString output = QString::fromUtf8(program.readAll());
        EXPECT_TRUE(finished && program.exitStatus() == QProcess::NormalExit &&
                    program.exitCode() == 0)
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("shown in ") + QString::fromLatin1(look.shown)))
            << output.toStdString();
    }
}
