// The trailer page on any bytes: the first three lines are tried as a video
// id, an origin (and a bundle identifier) and a language, the rest as a page
// message. Nothing may crash, no quote, backslash or "<" may reach the page
// or a script beyond what the page itself holds (whatever player site it
// names), and only the page's own messages become events.
#include "releases/YouTubePlayerPage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdint>

namespace {

struct Counts {
    qsizetype quotes, doubleQuotes, backslashes, tags;
    bool operator==(const Counts&) const = default;
};

Counts counts(const QString& page) {
    return {page.count(u'\''), page.count(u'"'), page.count(u'\\'), page.count(u'<')};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace Page = quelt::YouTubePlayerPage;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(u'\n');
    const QString id = lines.value(0);
    const QString origin = lines.value(1);
    const QString language = lines.value(2);

    static const Counts plain = counts(
        *Page::html(std::nullopt, QUrl(QStringLiteral("https://a.example")), QStringLiteral("en")));
    for (const std::optional<QString>& video :
         {std::optional<QString>(id), std::optional<QString>()})
        if (const auto page = Page::html(video, QUrl(origin), language))
            if (counts(*page) != plain) __builtin_trap();
    // The origin line also stands for another player site's two addresses.
    if (const auto page = Page::html(std::nullopt, QUrl(QStringLiteral("https://a.example")),
                                     language, {origin, origin + QStringLiteral("/iframe_api")}))
        if (counts(*page) != plain) __builtin_trap();

    static const QRegularExpression script(QRegularExpression::anchoredPattern(
        uR"(qx\.load\('[A-Za-z0-9_-]{11}',(true|false),(true|false)\))"));
    if (const auto load = Page::loadScript(id, size % 2, size % 3))
        if (!script.match(*load).hasMatch()) __builtin_trap();

    static const QRegularExpression plainOrigin(
        QRegularExpression::anchoredPattern(uR"(https://[a-z0-9.-]+)"));
    if (const auto url = Page::origin(origin))
        if (!plainOrigin.match(url->toString()).hasMatch()) __builtin_trap();

    const QByteArray message = lines.mid(3).join(u'\n').toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (document.isObject()) {
        (void)Page::event(document.object().toVariantMap());
        (void)Page::event(QVariant(document.object()));
    }
    return 0;
}
