#include "GameFinder.h"

#include "Localized.h"
#include "Numbers.h"
#include "TextKit.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quelt::GameFinder {

// ---- VDF values ----------------------------------------------------------------

// Small objects (most of Steam's) are searched in place; an index is kept
// only once an object grows, so that a flat object of many keys stays linear.
static constexpr std::size_t vdfIndexFrom = 8;

qsizetype Vdf::indexOf(const QString& key) const {
    if (members.size() < vdfIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].key == key) return qsizetype(i);
        return -1;
    }
    return index.value(key, -1);
}

const Vdf* Vdf::find(const QString& key) const {
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &members[std::size_t(i)].value;
}

const Vdf* Vdf::object(const QString& key) const {
    const Vdf* v = find(key);
    return v && v->isObject ? v : nullptr;
}

std::optional<QString> Vdf::textOf(const QString& key) const {
    const Vdf* v = find(key);
    if (!v || v->isObject) return std::nullopt;
    return v->text;
}

Vdf& Vdf::set(const QString& key, Vdf value) {
    if (const qsizetype i = indexOf(key); i >= 0) {
        Vdf& slot = members[std::size_t(i)].value;
        slot = std::move(value);
        return slot;
    }
    members.push_back(Member{key, std::move(value)});
    if (members.size() == vdfIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i) index.insert(members[i].key, qsizetype(i));
    } else if (members.size() > vdfIndexFrom) {
        index.insert(key, qsizetype(members.size() - 1));
    }
    return members.back().value;
}

// ---- files -------------------------------------------------------------------------

namespace {

// Opens without following a final link and without blocking (a FIFO put in
// place of a manifest must not hang detection), and reads only a regular
// file of at most `limit` bytes, never more than limit + 1 bytes.
std::optional<QByteArray> readBytes(const QString& path, qint64 limit) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return std::nullopt;
    QByteArray bytes;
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
        if (got == bytes.size() && got <= limit)
            bytes.resize(std::min<qsizetype>(got * 2, qsizetype(limit) + 1));
    }
    if (got > limit) return std::nullopt;  // the file grew past the limit
    bytes.truncate(got);
    return bytes;
}

QStringList listNames(const QString& dir) {
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const QString& path) {
    return QFileInfo(path).isDir();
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
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 ||
        ::access(native.constData(), X_OK) != 0)
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString riotSettingsFile(const QString& root, const QString& product) {
    return root + u"/Metadata/"_s + product + u".live/"_s + product +
           u".live.product_settings.yaml"_s;
}

}  // namespace

bool fileOK(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= fileLimit;
}

std::optional<QString> read(const QString& path) {
    const auto bytes = readBytes(path, readLimit);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

bool isSafeId(QStringView id) {
    if (id.isEmpty() || id.contains(u"..")) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_' || u == u'.' || u == u'-';
        if (!ok) return false;
    }
    return true;
}

// ---- VDF text ------------------------------------------------------------------------

namespace {

struct Token {
    enum class Kind { text, open, close };
    Kind kind = Kind::text;
    QString text;
};

// Hands out the tokens one at a time, so a long run of braces costs no
// memory beyond the objects it builds.
class Tokenizer {
public:
    explicit Tokenizer(const QByteArray& bytes) : p_(bytes.constData()), n_(bytes.size()) {}

    bool next(Token& token) {
        while (i_ < n_) {
            const char c = p_[i_];
            if (c == '"') {
                buffer_.clear();
                ++i_;
                while (i_ < n_ && p_[i_] != '"') {
                    if (p_[i_] == '\\' && i_ + 1 < n_) ++i_;  // the next byte, whatever it is
                    buffer_.append(p_[i_]);
                    ++i_;
                }
                ++i_;  // past the closing quote (or the end)
                // A quoted brace is still a brace: tokens carry no quoting mark.
                if (buffer_.size() == 1 && (buffer_[0] == '{' || buffer_[0] == '}')) {
                    token = {buffer_[0] == '{' ? Token::Kind::open : Token::Kind::close, {}};
                } else {
                    token = {Token::Kind::text, QString::fromUtf8(buffer_)};
                }
                return true;
            }
            ++i_;
            if (c == '{' || c == '}') {
                token = {c == '{' ? Token::Kind::open : Token::Kind::close, {}};
                return true;
            }
            if (c == '/' && i_ < n_ && p_[i_] == '/') {
                while (i_ < n_ && p_[i_] != '\n' && p_[i_] != '\r') ++i_;
                ++i_;  // the line break goes with the comment
            }
            // Anything else (blanks, unquoted words) is skipped.
        }
        return false;
    }

private:
    const char* p_;
    qsizetype n_;
    qsizetype i_ = 0;
    QByteArray buffer_;
};

}  // namespace

Vdf parseVDF(const QByteArray& utf8) {
    Tokenizer tokens(utf8);
    Vdf root;
    // Open objects down from the root; deeper than the limit, objects are
    // only counted so that their braces still pair up, and then dropped.
    std::vector<Vdf*> open{&root};
    qint64 phantom = 0;
    Token t;
    Token next;
    bool haveNext = false;
    const auto advance = [&](Token& into) {
        if (haveNext) {
            into = std::move(next);
            haveNext = false;
            return true;
        }
        return tokens.next(into);
    };
    while (advance(t)) {
        if (t.kind == Token::Kind::close) {
            if (phantom > 0) {
                --phantom;
                continue;
            }
            open.pop_back();
            if (open.empty()) break;  // the top level closed: the read ends
            continue;
        }
        if (t.kind == Token::Kind::open) continue;  // where a key is expected
        if (!tokens.next(next)) break;              // a last key has no value
        if (next.kind == Token::Kind::close) {      // the key is dropped; the brace ends the object
            haveNext = true;
            continue;
        }
        if (next.kind == Token::Kind::open) {
            if (phantom > 0 || open.size() > std::size_t(vdfDepthLimit)) {
                ++phantom;
            } else {
                Vdf& child = open.back()->set(t.text.toLower(), Vdf{});
                open.push_back(&child);
            }
            continue;
        }
        if (phantom == 0)
            open.back()->set(t.text.toLower(), Vdf{false, std::move(next.text), {}, {}});
    }
    return root;
}

Vdf parseVDF(QStringView text) {
    return parseVDF(text.toUtf8());
}

// ---- Steam -------------------------------------------------------------------------------

SteamLibrary steamInstalled(const QString& steamRoot) {
    SteamLibrary map;
    QStringList libraries{steamRoot};
    if (const auto text = read(steamRoot + u"/steamapps/libraryfolders.vdf"_s)) {
        const Vdf doc = parseVDF(*text);
        if (const Vdf* folders = doc.object(QStringLiteral("libraryfolders"))) {
            for (const Vdf::Member& member : folders->members) {
                if (!member.value.isObject) continue;
                const auto path = member.value.textOf(QStringLiteral("path"));
                if (path && !path->isEmpty() && !libraries.contains(*path)) libraries.append(*path);
                if (const Vdf* apps = member.value.object(QStringLiteral("apps")))
                    for (const Vdf::Member& app : apps->members)
                        if (const auto id = positiveId(app.key); id && !map.contains(*id))
                            map.insert(*id, std::nullopt);
            }
        }
    }
    static const QString prefix = QStringLiteral("appmanifest_");
    static const QString suffix = QStringLiteral(".acf");
    for (const QString& library : libraries) {
        const QString apps = library + u"/steamapps"_s;
        for (const QString& name : listNames(apps)) {
            if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
                name.size() < prefix.size() + suffix.size())
                continue;
            const auto id = positiveId(QStringView(name).sliced(
                prefix.size(), name.size() - prefix.size() - suffix.size()));
            if (!id) continue;
            std::optional<QString> folder;
            if (const auto text = read(apps + u'/' + name)) {
                const Vdf manifest = parseVDF(*text);
                if (const Vdf* state = manifest.object(QStringLiteral("appstate"))) {
                    const auto dir = state->textOf(QStringLiteral("installdir"));
                    if (dir && !dir->isEmpty() && !dir->contains(u".."))
                        folder = apps + u"/common/"_s + *dir + u'/';
                }
            }
            if (folder)
                map.insert(*id, folder);  // a later library wins
            else if (!map.contains(*id))
                map.insert(*id, std::nullopt);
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
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    for (const char* key : {"rc_default", "rc_live"}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (!v.isString()) continue;
        const QString path = v.toString();
        if (path.startsWith(u'/') && isExecutableWeMayStart(path)) return path;
    }
    return std::nullopt;
}

// ---- detection -----------------------------------------------------------------------------

QString folder(const QString& path) {
    QString f = path;
    while (f.size() >= 2 && f.endsWith(u'/')) f.chop(1);
    return f + u'/';
}

QStringList ruleFolders(const QList<FoundGame>& found) {
    QStringList out;
    QSet<QString> seen;
    for (const FoundGame& g : found)
        for (const QString& f : g.folders)
            if (!seen.contains(f)) {
                seen.insert(f);
                out.append(f);
            }
    return out;
}

std::optional<QString> findApp(const QString& name, const QStringList& folders) {
    for (const QString& dir : folders)
        if (QString path = dir + u'/' + name; isDirectory(path)) return path;
    return std::nullopt;
}

QString topFolder(const QString& name, const QString& bundle) {
    if (!name.contains(u'/') || bundle.size() < name.size()) return folder(bundle);
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? QString{} : parts.first();
    return folder(bundle.left(bundle.size() - name.size()) + first);
}

QList<FoundGame> detect(const QList<ServerProfile::Game>& catalog, const GamePaths& paths) {
    QList<FoundGame> found;
    std::optional<SteamLibrary> steam;  // built once, on the first Steam game
    for (const ServerProfile::Game& game : catalog) {
        if (game.id.isEmpty()) continue;

        if (game.steam && paths.steam) {
            if (!steam) steam = steamInstalled(*paths.steam);
            const auto entry = steam->constFind(*game.steam);
            if (entry == steam->cend()) continue;
            const Pictures art = steamArt(*paths.steam, *game.steam);
            QStringList folders;
            if (*entry) folders.append(**entry);
            found.append(FoundGame{
                game.id, QStringLiteral("steam"), art.header, art.hero, art.cover, art.logo,
                FoundGame::Launch::url(u"steam://rungameid/"_s + QString::number(*game.steam)),
                folders});
            continue;
        }

        if (game.riot) {
            // An id that could step out of the Riot folder or smuggle an
            // argument reads no Riot file; the game's own bundle still counts.
            const bool safe = isSafeId(*game.riot);
            const bool riotFiles = safe && paths.riot.has_value();
            const bool settings = riotFiles && fileOK(riotSettingsFile(*paths.riot, *game.riot));
            const std::optional<QString> bundle =
                game.app ? findApp(*game.app, paths.apps) : std::nullopt;
            if (!settings && !bundle) continue;
            QStringList folders;
            if (riotFiles)
                if (const auto install = riotInstallPath(*paths.riot, *game.riot))
                    folders.append(folder(*install));
            if (bundle && !folders.contains(folder(*bundle))) folders.append(folder(*bundle));
            std::optional<FoundGame::Launch> launch;
            if (riotFiles)
                if (const auto client = riotClient(*paths.riot))
                    launch = FoundGame::Launch::program(
                        *client, {u"--launch-product="_s + *game.riot,
                                  QStringLiteral("--launch-patchline=live")});
            if (!launch && bundle) launch = FoundGame::Launch::app(*bundle, {});
            if (!launch) continue;
            found.append(
                FoundGame{game.id, QStringLiteral("riot"), {}, {}, {}, {}, *launch, folders});
            continue;
        }

        if (game.app) {
            const auto bundle = findApp(*game.app, paths.apps);
            if (!bundle) continue;
            FoundGame g{game.id,
                        {},
                        {},
                        {},
                        {},
                        {},
                        FoundGame::Launch::app(*bundle, {}),
                        {topFolder(*game.app, *bundle)}};
            if (game.bnet) {
                g.source = QStringLiteral("bnet");
                if (isSafeId(*game.bnet))
                    if (const auto bnet = findApp(QStringLiteral("Battle.net.app"), paths.apps))
                        g.launch =
                            FoundGame::Launch::app(*bnet, {u"--exec=launch "_s + *game.bnet});
            } else {
                g.source = game.roblox == true ? QStringLiteral("roblox") : QStringLiteral("app");
            }
            found.append(std::move(g));
        }
    }
    return found;
}

namespace {
QString lastComponent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

bool anyStartsWith(const QStringList& running, const QString& prefix) {
    for (const QString& path : running)
        if (path.startsWith(prefix)) return true;
    return false;
}
}  // namespace

std::optional<QString> playing(const QList<ServerProfile::Game>& catalog,
                               const QList<FoundGame>& found, const QStringList& running) {
    if (running.isEmpty()) return std::nullopt;
    QSet<QString> names;
    names.reserve(running.size());
    for (const QString& path : running) names.insert(lastComponent(path).toLower());
    QHash<QString, const FoundGame*> firstFound;
    for (const FoundGame& g : found)
        if (!firstFound.contains(g.id)) firstFound.insert(g.id, &g);

    for (const ServerProfile::Game& game : catalog) {
        for (const QString& process : game.process)
            if (names.contains(process.toLower())) return game.id;
        if (const FoundGame* f = firstFound.value(game.id))
            for (const QString& dir : f->folders)
                if (anyStartsWith(running, dir)) return game.id;
    }
    return std::nullopt;
}

std::optional<QString> playing(const QList<BoosterCustomGame>& custom, const QStringList& running) {
    for (const BoosterCustomGame& game : custom)
        if (anyStartsWith(running, game.folder())) return game.id;
    return std::nullopt;
}

// ---- phrases -----------------------------------------------------------------------------

QString plural(qint64 n, const QString& one, const QString& few, const QString& many) {
    if (n < 0) return many;
    const qint64 hundreds = n % 100;
    if (hundreds >= 11 && hundreds <= 14) return many;
    switch (n % 10) {
        case 1:
            return one;
        case 2:
        case 3:
        case 4:
            return few;
        default:
            return many;
    }
}

QString ago(const QDateTime& moment, const QDateTime& now, const QTimeZone& zone) {
    const double t = double(moment.msecsTo(now)) / 1000.0;
    if (t < 120) return quelt::tr("только что");
    if (t < 3600) return quelt::tr("%lld мин назад", qint64(t / 60));
    if (t < 43200) return quelt::tr("%lld ч назад", qint64(t / 3600));
    const QDate day = moment.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    const qint64 d = (day.isValid() && today.isValid()) ? day.daysTo(today) : 0;
    if (d <= 0) return quelt::tr("сегодня");
    if (d == 1) return quelt::tr("вчера");
    if (d <= 4) return quelt::tr("%lld дня назад", d);
    if (d <= 6) return quelt::tr("%lld дней назад", d);
    static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                         "мая",      "июня",    "июля",   "августа",
                                         "сентября", "октября", "ноября", "декабря"};
    const int dayOfMonth = day.isValid() ? day.day() : 1;
    const int month = std::clamp(day.isValid() ? day.month() : 1, 1, 12);
    return QString::number(dayOfMonth) + u' ' + quelt::tr(months[month - 1]);
}

}  // namespace quelt::GameFinder
