// "Добавить игру" through the program's own chooser, as the running program
// wires it: a FileChooser portal played by the test on a message bus of its
// own, and Qt's file dialog where no portal answers.
#include "BoosterFixture.h"
#include "PrivateBus.h"
#include "TestFiles.h"
#include "Wait.h"

#include "ProgramChooser.h"
#include "shell/AppParts.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

using namespace vesk;
using namespace vesk::test;
using Phase = BoosterConnection::Phase;
using quelt::test::makeProgram;

namespace {

// org.freedesktop.portal.FileChooser as far as the chooser uses it: it keeps
// what it was asked and answers on the request's handle with `answer` and
// `uris`, after its reply, as a dialog does once the user chose.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    // QDBusConnection is a handle on a shared connection, so the copy kept here sends its signals
    // on the same bus connection the test registers the object on.
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Counts the requests that arrived. A cancelled or refused choice leaves the model as it was,
    // so a test can only wait on this number to know its request got here.
    int calls = 0;
    QString title;
    QVariantMap options;
    // The portal's response code: 0 means the user chose, 1 that the user cancelled. `uris` goes
    // out with either code.
    uint answer = 0;
    QStringList uris;

public slots:
    // Called over the bus, as a slot exported with ExportAllSlots. It returns the request's handle
    // at once and the choice follows as a signal on that handle, so the caller needs both the
    // reply and the later Response.
    QDBusObjectPath OpenFile(const QString&, const QString& asked, const QVariantMap& given) {
        ++calls;
        title = asked;
        options = given;
        // The handle's path is built as the portal's interface lays down, so a caller can work it
        // out from its own bus name and token and listen before it calls. A sender ":1.42" with
        // the token "t" gives ".../request/1_42/t": the colon is dropped and dots become
        // underscores, since an object path allows neither.
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                               u'/' + given.value(QStringLiteral("handle_token")).toString();
        // A zero timer fires only when the event loop runs again, after this slot has returned its
        // handle. `answer` and `uris` are read at that moment and not when the call came in, so a
        // test must leave them alone until the response is out.
        QTimer::singleShot(0, this, [this, handle] {
            QDBusMessage response =
                QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            response << answer << QVariantMap{{QStringLiteral("uris"), uris}};
            bus_.send(response);
        });
        return QDBusObjectPath(handle);
    }

private:
    QDBusConnection bus_;
};

// The portal's filters as sent: each name with its (kind, pattern) rules.
QList<std::pair<QString, QList<std::pair<uint, QString>>>> filtersOf(const QVariant& value) {
    QList<std::pair<QString, QList<std::pair<uint, QString>>>> out;
    // A nested array of structures inside the options arrives undecoded, as a QDBusArgument. It
    // can only be walked front to back, with each begin matched by its end, in the order of the
    // signature a(sa(us)).
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        arg.beginStructure();
        QString name;
        arg >> name;
        QList<std::pair<uint, QString>> rules;
        arg.beginArray();
        while (!arg.atEnd()) {
            uint kind = 0;
            QString pattern;
            arg.beginStructure();
            arg >> kind >> pattern;
            arg.endStructure();
            rules.append({kind, pattern});
        }
        arg.endArray();
        arg.endStructure();
        out.append({name, rules});
    }
    arg.endArray();
    return out;
}

using quelt::test::waitFor;

// The visible file dialog among the application's windows, or null. Hidden ones are passed over,
// so a dialog already dismissed but not yet deleted is not taken for an open one.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class ProgramChooserTest : public BoosterFixture {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on
        // without its bus.
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        conn.phase_ = Phase::off;
        game = makeProgram(apps, QStringLiteral("Games/Quake/quake.x86_64"));
    }

    // The booster model with the chooser the running program gives it.
    void makeLive() {
        BoosterModel::Services s = services();
        // The chooser gets a connection named apart from the "portal" one, so the two sides talk
        // through the bus daemon as separate programs would.
        s.chooseApp = AppParts::gameChooser(bus.connection(QStringLiteral("program")));
        model = std::make_unique<BoosterModel>(conn, std::move(s));
        settle();
    }

    PrivateBus bus;
    QTemporaryDir apps;
    QString game;
};

TEST_F(ProgramChooserTest, ThePortalsChoiceBecomesAnOwnGame) {
    // The object is registered before the name is claimed, so whoever sees the name finds the
    // object ready to answer. Both come before makeLive, so the portal is there by the time the
    // chooser is built.
    QDBusConnection side = bus.connection(QStringLiteral("portal"));
    FakePortal portal(side);
    ASSERT_TRUE(side.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(side.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    // The portal speaks in URLs, while the model is expected to hold the plain local path again.
    portal.uris = {QUrl::fromLocalFile(game).toString()};
    makeLive();

    model->addCustom();
    ASSERT_TRUE(waitFor([&] { return model->custom().size() == 1; }));
    EXPECT_EQ(model->custom().first().path, game);
    EXPECT_EQ(openDialog(), nullptr) << "no second dialog beside the portal's";

    EXPECT_EQ(portal.title, QStringLiteral("Своя игра"));
    EXPECT_EQ(portal.options.value(QStringLiteral("accept_label")).toString(),
              QStringLiteral("Добавить"));
    // Compared as QVariant and not through toBool, so an option left out, which is an invalid
    // QVariant, fails here instead of passing for false.
    EXPECT_EQ(portal.options.value(QStringLiteral("multiple")), QVariant(false));
    EXPECT_EQ(portal.options.value(QStringLiteral("directory")), QVariant(false));
    EXPECT_EQ(portal.options.value(QStringLiteral("modal")), QVariant(true));
    QList<std::pair<uint, QString>> rules;
    // Rule kind 1 is a MIME type in the portal's filters; kind 0 would be a file name pattern.
    for (const QString& type : platform::ProgramChooser::programTypes()) rules.append({1, type});
    const QList<std::pair<QString, QList<std::pair<uint, QString>>>> filters{
        {QStringLiteral("Программы"), rules}};
    EXPECT_EQ(filtersOf(portal.options.value(QStringLiteral("filters"))), filters);
    EXPECT_TRUE(rules.contains({1, QStringLiteral("application/x-desktop")}));

    // Cancelled, or a choice that is no local file: nothing changes.
    for (const auto& [answer, uris] : {std::pair<uint, QStringList>{1, {}},
                                       {0, {QStringLiteral("https://example.test/game")}},
                                       {0, {}}}) {
        portal.answer = answer;
        portal.uris = uris;
        // Taken before the request, so that the wait below sees this round's call and not an
        // earlier one. settle then lets the response through before the model is checked; the size
        // of 1 is the game added above.
        const int calls = portal.calls;
        model->addCustom();
        ASSERT_TRUE(waitFor([&] { return portal.calls == calls + 1; }));
        settle();
        EXPECT_EQ(model->custom().size(), 1) << answer;
        EXPECT_EQ(openDialog(), nullptr) << answer;
    }
    side.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

TEST_F(ProgramChooserTest, WithoutAPortalQtsDialogOffersOnlyPrograms) {
    // Nothing claims the portal's name on this private bus, which is what sends the chooser to
    // Qt's dialog.
    makeLive();
    model->addCustom();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Своя игра"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Добавить"));
    EXPECT_TRUE(dialog->isModal());
    // Its columns speak Russian whatever the locale: the type of each entry
    // and the size in Russian units.
    {
        const QString folder = QFileInfo(game).absolutePath();
        // With this folder the listing should hold exactly two entries, the program and "mods",
        // and the wait below counts on that number.
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("mods")));
        dialog->setDirectory(folder);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        QAbstractItemModel* listing = view->model();
        QMap<QString, QStringList> rows;
        const bool listed = waitFor([&] {
            // The file model fills in from the event loop, so each poll starts afresh and keeps no
            // rows from a half-loaded listing.
            rows.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < listing->rowCount(root); ++row)
                rows.insert(listing->index(row, 0, root).data().toString(),
                            {listing->index(row, 1, root).data().toString(),
                             listing->index(row, 2, root).data().toString()});
            return rows.size() == 2;
        });
        ASSERT_TRUE(listed) << rows.keys().join(u',').toStdString();
        EXPECT_EQ(rows.value(QStringLiteral("mods")),
                  (QStringList{QString(), QStringLiteral("Папка")}));
        EXPECT_EQ(rows.value(QStringLiteral("quake.x86_64")),
                  (QStringList{QStringLiteral("10 байт"), QStringLiteral("Программа")}));
    }
    // Typed as the user would (the folder's listing may still be loading).
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(game);
    // QFileDialog::accept is protected, so it is called by name through the meta-object. The
    // dialog lives in this thread, so the call has run by the time invokeMethod returns.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor([&] { return model->custom().size() == 1; }));
    EXPECT_EQ(model->custom().first().path, game);

    model->addCustom();
    // The pointer from the first round may be stale by now. The predicate overwrites it before
    // comparing, so the old dialog is not touched.
    ASSERT_TRUE(waitFor([&] { return (dialog = openDialog()) != nullptr; }));
    dialog->reject();
    settle();
    EXPECT_EQ(model->custom().size(), 1) << "a cancelled dialog adds nothing";
}

// Units step by 1024 and are picked from the byte count before rounding. 35666 / 1024 is 34.830,
// shown as "34,83 КБ"; one byte short of a megabyte is still counted in kilobytes and rounds up to
// "1024,00 КБ". Terabytes are the largest unit here, so 2048 of them stay terabytes. Bare bytes
// get no decimals.
TEST(ProgramChooser, SizesInRussianUnits) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1,00 КБ"},
        {35666, "34,83 КБ"},
        {1024 * 1024 - 1, "1024,00 КБ"},
        {1024 * 1024, "1,00 МБ"},
        {qint64(5) * 1024 * 1024 * 1024 + qint64(512) * 1024 * 1024, "5,50 ГБ"},
        {qint64(3) << 40, "3,00 ТБ"},
        {qint64(2048) << 40, "2048,00 ТБ"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(platform::ProgramChooser::sizeText(bytes), QString::fromUtf8(text)) << bytes;
}

// A folder is offered, and so is a file that is executable or whose last suffix is "desktop" in
// either case. "Game.Desktop" passes without the executable bit, "game.desktop.txt" fails because
// only its end counts, and a path that does not exist is refused.
TEST(ProgramChooser, QtsDialogOffersFoldersProgramsAndDesktopEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates the file and returns its full path. A file written by QFile is not executable until
    // its permissions say so, so the second argument alone decides that bit.
    const auto write = [&](const QString& name, bool executable) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return f.fileName();
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Games")));
    const std::pair<QString, bool> cases[] = {
        {dir.filePath(QStringLiteral("Games")), true},
        {write(QStringLiteral("game.x86_64"), true), true},
        {write(QStringLiteral("Game.Desktop"), false), true},
        {write(QStringLiteral("notes.txt"), false), false},
        {write(QStringLiteral("game.desktop.txt"), false), false},
        {dir.filePath(QStringLiteral("missing")), false},
    };
    for (const auto& [path, offered] : cases)
        EXPECT_EQ(platform::ProgramChooser::offered(path), offered) << path.toStdString();
}

}  // namespace

#include "ProgramChooserTest.moc"
