/*
 * Reads the launchers' own files: Steam's library lists, game manifests and picture cache, and
 * Riot's product settings and client list. File contents are read through readBytes, directly or
 * by way of read, and a file that fails its checks yields nothing instead of an error. The Steam
 * scan first collects the libraries of the given roots and then walks their manifests, so
 * manifests can complete what the lists only announced.
 */
#include "booster/LauncherFiles.h"

#include "Descriptor.h"
#include "base/Numbers.h"
#include "base/TextKit.h"
#include "booster/Vdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quelt::GameFinder {

// ---- files -------------------------------------------------------------------------

namespace {

// Opens without following a final link and without blocking (a FIFO put in
// place of a manifest must not hang detection), and reads only a regular
// file of at most `limit` bytes, never more than limit + 1 bytes.
std::optional<QByteArray> readBytes(const QString& path, qint64 limit) {
    const QByteArray native = QFile::encodeName(path);
    const quelt::Descriptor held(
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!held) return std::nullopt;
    const int fd = held.get();
    struct stat st {};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return std::nullopt;
    QByteArray bytes;
    // The extra byte lets the end of the file show without growing the buffer: 100 bytes get a
    // buffer of 101, the first read fills 100 and the next returns 0.
    bytes.resize(qsizetype(std::min<qint64>(st.st_size, limit) + 1));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += n;
        // A full buffer means the file holds more than its reported size. It doubles up to limit +
        // 1, the one extra byte being what proves the limit was passed: with a limit of 1000, 800
        // bytes read lead to 1001, not 1600.
        if (got == bytes.size() && got <= limit)
            bytes.resize(std::min<qsizetype>(got * 2, qsizetype(limit) + 1));
    }
    if (got > limit) return std::nullopt;  // the file grew past the limit
    bytes.truncate(got);
    return bytes;
}

QStringList listNames(const QString& dir) {
    // The listing is sorted by name because callers depend on the order: steamArt walks it
    // backwards and steamInstalled lets later entries replace earlier ones. A missing folder gives
    // an empty list.
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

// An optional sign and digits, as a whole number above 0.
std::optional<qint64> positiveId(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const auto n = Numbers::parseInt64(text);
    if (!n || *n <= 0) return std::nullopt;
    return n;
}

bool isExecutableWeMayStart(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so the type, mode and owner judged here are those of the program a link
    // leads to, unlike in fileOK.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 ||
        ::access(native.constData(), X_OK) != 0)
        return false;
    // The program would run with this user's rights, so it must belong to this user or root and
    // not be writable by group or others: mode 0755 passes, 0775 does not.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

QString folder(const QString& path) {
    // "/opt/Game" and "/opt/Game//" both become "/opt/Game/", which lets folders be compared as
    // text and used as prefixes.
    QString f = path;
    while (f.size() >= 2 && f.endsWith(u'/')) f.chop(1);
    return f + u'/';
}

bool isDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

QString riotSettingsFile(const QString& root, const QString& product) {
    // The product goes into the path twice and unchecked, so callers must pass it through isSafeId
    // first, as detect and riotInstallPath do.
    return root + u"/Metadata/"_s + product + u".live/"_s + product +
           u".live.product_settings.yaml"_s;
}

bool fileOK(const QString& path) {
    struct stat st {};
    // lstat does not follow a final link, so a link is refused here just as readBytes refuses to
    // open one. An empty file does not count either.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= fileLimit;
}

std::optional<QString> read(const QString& path) {
    const auto bytes = readBytes(path, readLimit);
    if (!bytes) return std::nullopt;
    // Bytes that are not valid UTF-8 become replacement characters and do not fail the read. An
    // empty file gives an empty string, not an absent one.
    return QString::fromUtf8(*bytes);
}

bool isSafeId(QStringView id) {
    // Only ASCII letters, digits, "_", "." and "-" pass, so an id holds no slash or space:
    // "game_1.live" is accepted, "a/b" and "a..b" are not.
    if (id.isEmpty() || id.contains(u"..")) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_' || u == u'.' || u == u'-';
        if (!ok) return false;
    }
    return true;
}

// ---- Steam -------------------------------------------------------------------------------

SteamLibrary steamInstalled(const QString& steamRoot) {
    // Treats the folder as one Steam outside a sandbox and drops the root index. A game without a
    // known folder keeps its key with an empty value.
    SteamLibrary map;
    const auto games = steamInstalled(QList<SteamRoot>{SteamRoot{steamRoot, std::nullopt}});
    for (auto it = games.cbegin(); it != games.cend(); ++it) map.insert(it.key(), it->folder);
    return map;
}

QMap<qint64, SteamGame> steamInstalled(const QList<SteamRoot>& roots) {
    struct Library {
        QString read;  // where its files are read here
        QString seen;  // as the client's games see it
        qsizetype root;
    };
    QMap<qint64, SteamGame> map;
    QList<Library> libraries;
    QStringList places;  // the libraries' resolved folders, each read once
    const auto addLibrary = [&](const QString& read, const QString& seen, qsizetype root) {
        // canonicalFilePath is empty for a folder that does not exist; the path as given then
        // stands in for it. A library named by two roots belongs to the first one that names it.
        const QString real = QFileInfo(read).canonicalFilePath();
        const QString place = real.isEmpty() ? read : real;
        if (places.contains(place)) return;
        places.append(place);
        libraries.append(Library{read, seen, root});
    };
    for (qsizetype r = 0; r < roots.size(); ++r) {
        const SteamRoot& root = roots[r];
        // The root is its own first library and is added before its list is read, so its manifests
        // are scanned even when that list is missing or unreadable.
        addLibrary(root.folder, root.seenFolder(), r);
        const auto text = read(root.folder + u"/steamapps/libraryfolders.vdf"_s);
        if (!text) continue;
        const Vdf doc = parseVDF(*text);
        const Vdf* folders = doc.object(QStringLiteral("libraryfolders"));
        if (!folders) continue;
        for (const Vdf::Member& member : folders->members) {
            if (!member.value.isObject) continue;
            const auto path = member.value.textOf(QStringLiteral("path"));
            // The path is kept in two forms: the one readable here, for opening manifests, and the
            // one Steam wrote, for matching the paths of running games.
            if (path && !path->isEmpty()) addLibrary(root.readable(*path), *path, r);
            // An id listed here counts as installed even without a manifest, with no folder. The
            // first root to list it is kept unless a manifest below replaces the entry.
            if (const Vdf* apps = member.value.object(QStringLiteral("apps")))
                for (const Vdf::Member& app : apps->members)
                    if (const auto id = positiveId(app.key); id && !map.contains(*id))
                        map.insert(*id, SteamGame{std::nullopt, r});
        }
    }
    static const QString prefix = QStringLiteral("appmanifest_");
    static const QString suffix = QStringLiteral(".acf");
    for (const Library& library : libraries) {
        const QString apps = library.read + u"/steamapps"_s;
        for (const QString& name : listNames(apps)) {
            if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
                name.size() < prefix.size() + suffix.size())
                continue;
            // What stands between prefix and suffix must be a number: "appmanifest_42.acf" has 18
            // characters, and taking off 12 and 4 leaves "42".
            const auto id = positiveId(QStringView(name).sliced(
                prefix.size(), name.size() - prefix.size() - suffix.size()));
            if (!id) continue;
            std::optional<QString> folder;
            if (const auto text = read(apps + u'/' + name)) {
                const Vdf manifest = parseVDF(*text);
                if (const Vdf* state = manifest.object(QStringLiteral("appstate"))) {
                    const auto dir = state->textOf(QStringLiteral("installdir"));
                    // The folder is built from the seen path, since playing compares it with
                    // running programs' paths. A name containing ".." is ignored, which would
                    // otherwise lead out of the "common" folder.
                    if (dir && !dir->isEmpty() && !dir->contains(u".."))
                        folder = library.seen + u"/steamapps/common/"_s + *dir + u'/';
                }
            }
            // A manifest without a usable folder only fills a gap; it cannot erase a folder found
            // earlier.
            if (folder)
                map.insert(*id, SteamGame{folder, library.root});  // a later library wins
            else if (!map.contains(*id))
                map.insert(*id, SteamGame{std::nullopt, library.root});
        }
    }
    return map;
}

Pictures steamArt(const QString& steamRoot, qint64 appId) {
    const QString cache = steamRoot + u"/appcache/librarycache"_s;
    const QString id = QString::number(appId);
    const QString own = cache + u'/' + id;
    const QStringList entries = listNames(own);
    const auto find =
        [&](std::initializer_list<const char16_t*> candidates) -> std::optional<QString> {
        // Each name is tried in all places before the next name. For id 42 and "logo.png" these
        // are "42_logo.png", then "42/logo.png", then the subfolders of "42", from the last in
        // name order to the first.
        for (const char16_t* c : candidates) {
            const QString file = QString::fromUtf16(c);
            if (QString p = cache + u'/' + id + u'_' + file; fileOK(p)) return p;
            if (QString p = own + u'/' + file; fileOK(p)) return p;
            for (auto it = entries.crbegin(); it != entries.crend(); ++it)
                if (QString p = own + u'/' + *it + u'/' + file; fileOK(p)) return p;
        }
        return std::nullopt;
    };
    return Pictures{find({u"header.jpg", u"library_header.jpg"}), find({u"library_hero.jpg"}),
                    find({u"library_600x900.jpg", u"library_capsule.jpg"}), find({u"logo.png"})};
}

// ---- Riot Client --------------------------------------------------------------------------

std::optional<QString> riotInstallPath(const QString& riotRoot, const QString& product) {
    if (!isSafeId(product)) return std::nullopt;
    const auto text = read(riotSettingsFile(riotRoot, product));
    if (!text) return std::nullopt;
    static const QString key = QStringLiteral("product_install_full_path:");
    qsizetype start = 0;
    const qsizetype n = text->size();
    // The text is scanned line by line without a YAML parser. Indentation is trimmed, so the key
    // matches at any depth, and a "\r\n" pair merely adds an empty line that is skipped.
    while (start < n) {
        qsizetype end = start;
        while (end < n) {
            const char16_t c = text->at(end).unicode();
            if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
                c == 0x2029)
                break;
            ++end;
        }
        const QString line =
            TextKit::trimSpacesAndTabs(QStringView(*text).sliced(start, end - start));
        start = end + 1;
        if (!line.startsWith(key)) continue;
        QStringView rest = QStringView(line).sliced(key.size());
        // Spaces go first, then quotes: a value written as "/opt/Game" in quotes comes out bare.
        // It must be absolute to be returned.
        const QString value = TextKit::trimCharacters(TextKit::trimSpacesAndTabs(rest), u"\"'");
        if (value.startsWith(u'/') && !value.contains(u"..")) return value;
        return std::nullopt;  // the first such line decides
    }
    return std::nullopt;
}

std::optional<QString> riotClient(const QString& riotRoot) {
    // The Part reads this list whole; it is capped like every other
    // launcher file so a huge file cannot exhaust memory.
    const auto bytes = readBytes(riotRoot + u"/RiotClientInstalls.json"_s, fileLimit);
    if (!bytes) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    // Malformed JSON gives a null document, so this test covers parse errors as well.
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // "rc_default" is preferred. An entry that is absent, not a string, not absolute or refused by
    // isExecutableWeMayStart passes the turn to "rc_live".
    for (const char* key : {"rc_default", "rc_live"}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (!v.isString()) continue;
        const QString path = v.toString();
        if (path.startsWith(u'/') && isExecutableWeMayStart(path)) return path;
    }
    return std::nullopt;
}

}  // namespace quelt::GameFinder
