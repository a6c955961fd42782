#include "ProgramChooser.h"

#include "DesktopEntry.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace vesk::platform::ProgramChooserWire {

// The portal's file filter: a name and its rules, each a glob (0) or a MIME
// type (1).
struct Rule {
    uint kind = 1;
    QString pattern;
};
struct Filter {
    QString name;
    QList<Rule> rules;
};

QDBusArgument& operator<<(QDBusArgument& out, const Rule& rule) {
    out.beginStructure();
    out << rule.kind << rule.pattern;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Rule& rule) {
    in.beginStructure();
    in >> rule.kind >> rule.pattern;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Filter& filter) {
    out.beginStructure();
    out << filter.name << filter.rules;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.rules;
    in.endStructure();
    return in;
}

// The portal's answer to one request, delivered by its Response signal; a
// portal that leaves the bus ends the request as cancelled.
class Response : public QObject {
    Q_OBJECT
public:
    std::optional<uint> code;
    QVariantMap results;

public slots:
    void response(uint answer, const QVariantMap& values) {
        if (code) return;
        code = answer;
        results = values;
        emit answered();
    }
    void gone() { response(2, {}); }

signals:
    void answered();
};

}  // namespace vesk::platform::ProgramChooserWire

Q_DECLARE_METATYPE(vesk::platform::ProgramChooserWire::Rule)
Q_DECLARE_METATYPE(vesk::platform::ProgramChooserWire::Filter)

namespace vesk::platform::ProgramChooser {

namespace {

using namespace ProgramChooserWire;

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr auto requestInterface = "org.freedesktop.portal.Request";

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<Rule>();
        qDBusRegisterMetaType<QList<Rule>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    Q_UNUSED(done);
}

QString folderOf(const Request& request) {
    return request.folder.isEmpty() ? QDir::homePath() : request.folder;
}

// Where the portal answers a request made with `token` (the request's
// handle as the portal documents it).
QString handleFor(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QString::fromLatin1(portalPath) + u"/request/"_s + sender + u'/' + token;
}

bool listen(QDBusConnection& bus, const QString& handle, Response* to) {
    return bus.connect(QString::fromLatin1(portalService), handle,
                       QString::fromLatin1(requestInterface), u"Response"_s, to,
                       SLOT(response(uint, QVariantMap)));
}

void stopListening(QDBusConnection& bus, const QString& handle, Response* to) {
    bus.disconnect(QString::fromLatin1(portalService), handle,
                   QString::fromLatin1(requestInterface), u"Response"_s, to,
                   SLOT(response(uint, QVariantMap)));
}

// The columns of Qt's file model.
enum { nameColumn = 0, sizeColumn = 1, typeColumn = 2, dateColumn = 3 };

// Names in the user's order, "file2" before "file10".
const QCollator& names() {
    static const QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

// Qt's dialog offers only what offered() lets through.
class ProgramsOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() != nameColumn) {
            const QFileInfo info = files->fileInfo(mapToSource(index));
            if (index.column() == typeColumn) return kindText(info.filePath());
            if (index.column() == dateColumn) return dateText(info.lastModified());
            return info.isDir() ? QString() : sizeText(info.size());
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    // Folders first and sizes and dates by their values, as Qt's file model
    // sorts them: the proxy's own order compares the texts shown.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return QSortFilterProxyModel::lessThan(left, right);
        const QFileInfo one = files->fileInfo(left);
        const QFileInfo other = files->fileInfo(right);
        if (one.isDir() != other.isDir()) return one.isDir();
        switch (left.column()) {
            case sizeColumn:
                if (one.size() != other.size()) return one.size() < other.size();
                break;
            case typeColumn:
                if (const int order =
                        names().compare(kindText(one.filePath()), kindText(other.filePath()));
                    order != 0)
                    return order < 0;
                break;
            case dateColumn:
                if (one.lastModified() != other.lastModified())
                    return one.lastModified() < other.lastModified();
                break;
            default:
                break;
        }
        return names().compare(one.fileName(), other.fileName()) < 0;
    }

    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        return offered(files->filePath(files->index(row, 0, parent)));
    }
};

}  // namespace

QStringList programTypes() {
    return {u"application/x-executable"_s, u"application/x-pie-executable"_s,
            u"application/x-shellscript"_s, u"application/vnd.appimage"_s,
            u"application/x-desktop"_s};
}

bool offered(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir()) return true;
    if (!file.isFile()) return false;
    if (DesktopEntry::isEntryPath(file.fileName())) return true;
    return file.isExecutable();
}

QString sizeText(qint64 bytes) {
    static const std::array units{u"КБ"_s, u"МБ"_s, u"ГБ"_s, u"ТБ"_s};
    if (bytes < 1024) return u"%1 байт"_s.arg(std::max<qint64>(bytes, 0));
    double amount = double(bytes) / 1024;
    std::size_t unit = 0;
    while (amount >= 1024 && unit + 1 < units.size()) {
        amount /= 1024;
        ++unit;
    }
    // Two decimals, as Qt's model shows them, with the Russian comma.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    return russian.toString(amount, 'f', 2) + u' ' + units.at(unit);
}

namespace {

enum class Kind { folder, entry, program };

QString kindWord(Kind kind) {
    switch (kind) {
        case Kind::folder:
            return QCoreApplication::translate("ProgramChooser", "Папка");
        case Kind::entry:
            return QCoreApplication::translate("ProgramChooser", "Ярлык программы");
        case Kind::program:
            break;
    }
    return QCoreApplication::translate("ProgramChooser", "Программа");
}

QString programsName() {
    return QCoreApplication::translate("ProgramChooser", "Программы");
}

// The widest text each column of sizes, types and dates can show: Qt sizes
// them for short English samples, which cut the Russian words short.
QStringList widestTexts(int column) {
    QStringList texts;
    if (column == sizeColumn) {
        // Just under each unit's next: "1024,00 КБ" and the like.
        texts.append(sizeText(1023));
        for (int shift : {20, 30, 40, 50}) texts.append(sizeText((qint64(1) << shift) - 1));
    } else if (column == typeColumn) {
        for (Kind kind : {Kind::folder, Kind::entry, Kind::program}) texts.append(kindWord(kind));
    } else if (column == dateColumn) {
        for (int month = 1; month <= 12; ++month)
            texts.append(dateText(QDateTime(QDate(2000, month, 28), QTime(22, 22))));
    }
    return texts;
}

// Widens the shown dialog's columns of sizes, types and dates to what they
// can show (a user's wider choice, kept by Qt from the last time, stays),
// and the dialog with them, so that no column hides beyond its right edge;
// where the screen is too narrow for that, the column of names gives way.
void showColumnsWhole(QFileDialog& chooser) {
    auto* view = chooser.findChild<QTreeView*>(u"treeView"_s);
    if (!view) return;
    QHeaderView* header = view->header();
    QStyle* style = view->style();
    const QFontMetrics metrics(view->font());
    // The room an item view leaves on each side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column != nameColumn) {
            int wanted = header->sectionSizeHint(column);
            for (const QString& text : widestTexts(column))
                wanted = std::max(wanted, metrics.horizontalAdvance(text) + 2 * margin);
            if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
        }
        if (!header->isSectionHidden(column)) columns += header->sectionSize(column);
    }
    // A long listing's scroll bar takes its share of the width.
    const int needed = columns + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const int missing = needed - view->contentsRect().width();
    if (missing <= 0) return;
    const QRect screen = chooser.screen()->availableGeometry();
    const QRect frame = chooser.frameGeometry();
    const int grow = std::clamp(missing, 0, std::max(0, screen.width() - frame.width()));
    if (grow > 0) {
        chooser.resize(chooser.width() + grow, chooser.height());
        if (const int over = frame.right() + grow - screen.right(); over > 0)
            chooser.move(chooser.x() - over, chooser.y());
    }
    if (missing > grow) {
        const int name = header->sectionSize(nameColumn);
        header->resizeSection(
            nameColumn, std::max(header->sectionSizeHint(nameColumn) * 2, name - (missing - grow)));
    }
}

}  // namespace

QString kindText(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir()) return kindWord(Kind::folder);
    if (file.fileName().endsWith(u".desktop"_s, Qt::CaseInsensitive)) return kindWord(Kind::entry);
    return kindWord(Kind::program);
}

QString dateText(const QDateTime& when) {
    return QLocale(QLocale::Russian, QLocale::Russia).toString(when, u"d MMM yyyy HH:mm"_s);
}

QCoro::Task<std::expected<Choice, QString>> portal(Request request, QDBusConnection bus) {
    if (!bus.isConnected()) co_return std::unexpected(u"no session bus"_s);
    registerTypes();

    static quint64 counter = 0;
    const QString token = u"vesk%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++counter);
    QString handle = handleFor(bus, token);
    // Listening starts before the call: a quick portal may answer before
    // the call's own reply arrives.
    auto response = std::make_unique<Response>();
    listen(bus, handle, response.get());
    QDBusServiceWatcher watcher(QString::fromLatin1(portalService), bus,
                                QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, response.get(),
                     &Response::gone);

    Filter programs{programsName(), {}};
    for (const QString& type : programTypes()) programs.rules.append(Rule{1, type});
    QByteArray folder = QFile::encodeName(folderOf(request));
    folder.append('\0');
    const QVariantMap options{
        {u"handle_token"_s, token},
        {u"accept_label"_s, request.acceptLabel},
        {u"modal"_s, true},
        {u"multiple"_s, false},
        {u"directory"_s, false},
        {u"filters"_s, QVariant::fromValue(QList<Filter>{programs})},
        {u"current_filter"_s, QVariant::fromValue(programs)},
        {u"current_folder"_s, folder},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
        QString::fromLatin1(chooserInterface), u"OpenFile"_s);
    call << QString() << request.title << options;

    auto pending = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    if (!pending->isFinished()) co_await qCoro(pending.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = pending->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(bus, handle, response.get());
        co_return std::unexpected(reply.errorName().isEmpty() ? u"no answer"_s : reply.errorName());
    }
    // An older portal names its own handle.
    const QString named = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (!named.isEmpty() && named != handle) {
        stopListening(bus, handle, response.get());
        handle = named;
        listen(bus, handle, response.get());
    }

    if (!response->code) co_await qCoro(response.get(), &Response::answered);
    stopListening(bus, handle, response.get());
    if (*response->code != 0) co_return Choice();
    const QStringList uris = response->results.value(u"uris"_s).toStringList();
    if (uris.isEmpty()) co_return Choice();
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) co_return Choice();
    co_return Choice(chosen.toLocalFile());
}

QCoro::Task<Choice> dialog(Request request) {
    auto* chooser = new QFileDialog(nullptr, request.title, folderOf(request));
    // Qt's own dialog, so that only programs are offered.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // With its columns, whatever view Qt kept from another program's dialog:
    // they tell a program from a desktop entry.
    chooser->setViewMode(QFileDialog::Detail);
    chooser->setProxyModel(new ProgramsOnly(chooser));
    // Named for what the dialog lists; the pattern lets every name through
    // to the proxy, which keeps only programs.
    chooser->setOption(QFileDialog::HideNameFilterDetails);
    chooser->setNameFilter(programsName() + u" (*)"_s);
    chooser->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    chooser->setWindowModality(Qt::ApplicationModal);
    QPointer<QFileDialog> held(chooser);
    chooser->open();
    showColumnsWhole(*chooser);
    const int result = co_await qCoro(chooser, &QDialog::finished);
    if (!held) co_return Choice();
    Choice chosen;
    const QStringList files = chooser->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) chosen = files.first();
    chooser->deleteLater();
    co_return chosen;
}

QCoro::Task<Choice> choose(Request request, QDBusConnection bus) {
    auto viaPortal = co_await portal(request, bus);
    if (viaPortal) co_return *viaPortal;
    co_return co_await dialog(std::move(request));
}

}  // namespace vesk::platform::ProgramChooser

#include "ProgramChooser.moc"
