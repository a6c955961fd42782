/*
 * Builds the HTML page of an embedded video player, the script call that loads a video in it, and
 * typed events from the messages it posts back. Values are pasted into the page and the call
 * without escaping, so html and loadScript check them first and give nothing when an id, origin or
 * address is refused. In the other direction, event narrows loosely typed maps to known kinds and
 * drops the rest.
 */
#include "releases/YouTubePlayerPage.h"

#include "BuildSettings.h"
#include "base/Numbers.h"
#include "releases/YouTubeID.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace quelt::YouTubePlayerPage {

namespace {

// Capitals are refused, so callers lower the text first.
bool isPlainHostCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// A bare https origin: no port, user, password or query, a path of at most
// "/"; the host in lower case of plain characters.
std::optional<QString> cleanOrigin(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The encoded form turns an international name into its ASCII "xn--" spelling, which can then
    // pass the character test below.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // port() is -1 only when the address names none, so even an explicit 443 is refused.
    if (host.isEmpty() || url.port() != -1 || !url.userName().isEmpty() ||
        !url.password().isEmpty() || url.hasQuery())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != u"/"_s) return std::nullopt;
    if (!std::all_of(host.begin(), host.end(), isPlainHostCharacter)) return std::nullopt;
    // Rebuilt from the host alone, so a trailing "/" does not survive and both spellings give the
    // same origin.
    return u"https://"_s + host;
}

// A whole number of a message: integers as they are, a double cut toward zero
// (a page's numbers all arrive as doubles, 2.9 as much as 2) when it lies
// inside 64 bits; truth values and texts are no numbers.
std::optional<qint64> integer(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong x = value.toULongLong();
            // A larger value would turn negative in the cast below.
            if (x > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(x);
        }
        case QMetaType::Float:
        case QMetaType::Double:
            return Numbers::truncInRange<qint64>(value.toDouble());
        default:
            return std::nullopt;
    }
}

std::optional<bool> truth(const QVariant& value) {
    // The type is tested first because toBool() would also convert numbers and texts.
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

const QString& pageTemplate() {
    // Read on the first call and kept for the life of the process. A failed read is kept too, as
    // an empty text, and html then gives nothing.
    static const QString text = [] {
        QFile file(u":/kit/youtube-player.html"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

// The addresses go into script strings: only characters that can end no
// string and open no tag.
bool isPlainAddress(const QString& address, bool withPath) {
    // Anchoring makes the pattern cover the whole text; otherwise a good address inside a longer
    // text would match.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(
        uR"([a-z][a-z0-9-]*://[a-z0-9.-]+(/[A-Za-z0-9._~/-]*)?)"_s));
    static const QRegularExpression bare(
        QRegularExpression::anchoredPattern(uR"([a-z][a-z0-9-]*://[a-z0-9.-]+)"_s));
    return (withPath ? plain : bare).match(address).hasMatch();
}

// "RU" becomes "ru", while "en-US" has five characters and falls back to "en". An empty text
// passes the letter test but fails on its length.
QString language(const QString& asked) {
    const QString lower = asked.toLower();
    const bool letters =
        std::all_of(lower.begin(), lower.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    return (lower.size() == 2 || lower.size() == 3) && letters ? lower : u"en"_s;
}

}  // namespace

// A switch instead of a cast, since a cast would let through numbers that name no state, such as
// 4.
std::optional<State> stateFromRawValue(qint64 raw) {
    switch (raw) {
        case -1:
            return State::unstarted;
        case 0:
            return State::ended;
        case 1:
            return State::playing;
        case 2:
            return State::paused;
        case 3:
            return State::buffering;
        case 5:
            return State::cued;
        default:
            return std::nullopt;
    }
}

Failure failureFromCode(qint64 code) {
    return code == 101 || code == 150 ? Failure::embedBlocked : Failure::unavailable;
}

PlayerSite PlayerSite::fromBuild() {
    return {BuildSettings::videoSiteOrigin(), BuildSettings::videoPlayerScript()};
}

std::optional<QString> html(const std::optional<QString>& videoID, const QUrl& origin,
                            const QString& lang) {
    return html(videoID, origin, lang, PlayerSite::fromBuild());
}

std::optional<QString> html(const std::optional<QString>& videoID, const QUrl& origin,
                            const QString& lang, const PlayerSite& site) {
    // An absent id is allowed and leaves its place in the page empty; an id that is given but
    // invalid refuses the whole page.
    if (videoID && !YouTubeID::isValid(*videoID)) return std::nullopt;
    const auto cleaned = cleanOrigin(origin);
    if (!cleaned) return std::nullopt;
    if (!isPlainAddress(site.origin, false) || !isPlainAddress(site.script, true))
        return std::nullopt;
    QString page = pageTemplate();
    if (page.isEmpty()) return std::nullopt;
    page.replace(u"__PLAYER_HOST__"_s, site.origin);
    page.replace(u"__PLAYER_API__"_s, site.script);
    page.replace(u"__ORIGIN__"_s, *cleaned);
    page.replace(u"__HL__"_s, language(lang));
    // The id goes in last because each replacement scans the whole page, inserted values included:
    // "__HL__abcde" is a valid id, and replacing the language after it would rewrite its first six
    // characters.
    page.replace(u"__FIRST__"_s, videoID.value_or(QString()));
    return page;
}

std::optional<QUrl> origin(const QString& bundleID) {
    const QString id = bundleID.toLower();
    if (id.isEmpty() || id.size() > 200 || id.startsWith(u'.') || id.endsWith(u'.'))
        return std::nullopt;
    // Runs on the lowered text, so "Org.App" passes as "org.app", while an underscore or a space
    // refuses the identifier.
    if (!std::all_of(id.begin(), id.end(), isPlainHostCharacter)) return std::nullopt;
    // Strict mode makes a malformed address invalid where the default mode would try to repair it.
    QUrl url(u"https://"_s + id, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// The id stands between single quotes as it is, so its check is what keeps the call well formed.
// Muted without autoplay, the arguments after the id are true,false.
std::optional<QString> loadScript(const QString& videoID, bool muted, bool autoplay) {
    if (!YouTubeID::isValid(videoID)) return std::nullopt;
    return u"qx.load('"_s + videoID + u"',"_s + (muted ? u"true"_s : u"false"_s) + u',' +
           (autoplay ? u"true"_s : u"false"_s) + u')';
}

// Brings the three map types to one QVariantMap, then picks the event by the text under "ev". A
// missing or wrongly typed required field drops the message.
std::optional<Event> event(const QVariant& body) {
    QVariantMap message;
    if (body.typeId() == QMetaType::QVariantMap)
        message = body.toMap();
    else if (body.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = body.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it) message.insert(it.key(), it.value());
    } else if (body.typeId() == QMetaType::QJsonObject)
        message = body.toJsonObject().toVariantMap();
    else
        return std::nullopt;

    const QVariant ev = message.value(u"ev"_s);
    // A missing key gives an invalid QVariant, which fails this test as well.
    if (ev.typeId() != QMetaType::QString) return std::nullopt;
    const QString kind = ev.toString();
    if (kind == u"apiFail"_s) return Event::apiFailed();
    if (kind == u"ready"_s) return Event::ready();
    if (kind == u"autoplayBlocked"_s) return Event::autoplayBlocked();
    if (kind == u"state"_s) {
        // An "s" of 2.0 is cut to 2 and means paused; 4 drops the message. A missing or
        // non-boolean "m" only leaves the muted flag unset.
        const auto raw = integer(message.value(u"s"_s));
        const auto state = raw ? stateFromRawValue(*raw) : std::nullopt;
        if (!state) return std::nullopt;
        return Event::state(*state, truth(message.value(u"m"_s)));
    }
    if (kind == u"error"_s) {
        // Every whole number is passed on as it came; failureFromCode is what sorts codes into
        // reasons.
        const auto code = integer(message.value(u"code"_s));
        if (!code) return std::nullopt;
        return Event::error(*code);
    }
    if (kind == u"muted"_s) {
        // Here the flag is the whole message, so unlike "m" above it must be a real boolean.
        const auto on = truth(message.value(u"v"_s));
        if (!on) return std::nullopt;
        return Event::muted(*on);
    }
    return std::nullopt;
}

}  // namespace quelt::YouTubePlayerPage
