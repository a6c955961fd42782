/*
 * Assembles a self-contained HTML page in memory and serves it over a custom scheme. build() reads
 * the template from a folder and writes pictures and fonts into it; page() and shim() each keep
 * their result in a static for the rest of the process. SchemeHandler answers with the bytes it
 * was constructed with, and both it and allows() compare addresses with url().
 */
#include "BoosterPage.h"

#include "windows/WebPages.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

using namespace Qt::StringLiterals;

namespace vesk::BoosterPage {

namespace {

// A file that cannot be opened gives the same empty result as an empty file, and build() treats
// the two alike.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace

void registerScheme() {
    // The initialiser of a function static runs once, so repeated calls register nothing more.
    static const bool done = [] {
        QWebEngineUrlScheme s(scheme);
        s.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // A page of the program itself: secure, but no access to local files.
        s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
        QWebEngineUrlScheme::registerScheme(s);
        return true;
    }();
    (void)done;
}

QUrl url() {
    // Path syntax has no host part, hence "vesk-booster:page" without slashes.
    return QUrl(QString::fromLatin1(scheme) + u":page"_s);
}

QString fallback() {
    return u"<!doctype html><meta charset=utf-8><body style='background:#081230;color:#fff;"
           u"font:15px sans-serif'>Окно не собралось.</body>"_s;
}

QString build(const QString& folder) {
    const QByteArray html = readAll(folder + u"/booster.html"_s);
    if (html.isEmpty()) return fallback();
    QString text = QString::fromUtf8(html);
    struct Part {
        const char* placeholder;
        const char* file;
        bool font;
    };
    static constexpr Part parts[] = {
        {"__CLOUD0__", "cloud-0", false},
        {"__CLOUD1__", "cloud-1", false},
        {"__CLOUD2__", "cloud-2", false},
        {"__CLOUD3__", "cloud-3", false},
        {"__CLOUD4__", "cloud-4", false},
        {"__AURORA0__", "aurora-0", false},
        {"__AURORA1__", "aurora-1", false},
        {"__FONT_NUNITO_CYR__", "nunito-v1-cyr", true},
        {"__FONT_NUNITO_LAT__", "nunito-v1-lat", true},
        {"__FONT_NUNITO_LATEXT__", "nunito-v1-latext", true},
        {"__FONT_RUBIK_CYR__", "rubik-v1-cyr", true},
        {"__FONT_RUBIK_LAT__", "rubik-v1-lat", true},
    };
    // The flag picks folder, extension and media type together: "__CLOUD0__" comes from
    // sky/cloud-0.webp, "__FONT_RUBIK_LAT__" from fonts/rubik-v1-lat.woff2.
    for (const Part& p : parts) {
        const QString file = folder + (p.font ? u"/fonts/"_s : u"/sky/"_s) +
                             QString::fromLatin1(p.file) + (p.font ? u".woff2"_s : u".webp"_s);
        const QByteArray bytes = readAll(file);
        // A missing picture or font does not fail the build: its placeholder stays in the text and
        // the remaining parts are still filled in.
        if (bytes.isEmpty()) continue;
        text.replace(QString::fromLatin1(p.placeholder),
                     (p.font ? u"data:font/woff2;base64,"_s : u"data:image/webp;base64,"_s) +
                         QString::fromLatin1(bytes.toBase64()));
    }
    return text;
}

const QString& page() {
    static const QString text = build(u":/vesk/booster"_s);
    return text;
}

const QString& shim() {
    static const QString text =
        WebPages::webChannelScript() + QString::fromUtf8(readAll(u":/vesk/booster/shim.js"_s));
    return text;
}

bool allows(const QUrl& target) {
    if (target.isEmpty()) return true;
    const QString text = target.toString();
    return text == u"about:blank"_s || target == url();
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // The whole address is compared, so "vesk-booster:page?x" is refused like any other, and so is
    // a POST to the right address.
    if (job->requestUrl() != url() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job is the buffer's parent: the data outlives this call while the reply is being read,
    // and is freed with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(page_);
    job->reply("text/html", buffer);
}

}  // namespace vesk::BoosterPage
