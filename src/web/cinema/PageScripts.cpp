#include "PageScripts.h"

#include "windows/WebPages.h"

#include "service/OurSites.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesk::PageScripts {

namespace {

// The page scripts ship as resources beside the window's QML, so they read
// and lint as scripts; each is read once, by the script that holds it.
QString pageScript(const QString& name) {
    QFile file(u":/vesk/cinema/scripts/"_s + name + u".js"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString wrapped(const QString& body) {
    return u"(function(){if(!("_s + quelt::OurSites::cinemaHostJS() + u"))return;try{"_s + body +
           u"}catch(e){}})();"_s;
}

const QString framesPattern = u"/^(IFRAME|FRAME|OBJECT|EMBED|PORTAL|FENCEDFRAME)$/"_s;

}  // namespace

// ---- injected ----------------------------------------------------------------

const QString& sidebarCSS() {
    static const QString script = wrapped(pageScript(u"sidebar"_s));
    return script;
}

const QString& bridgeJS() {
    static const QString script =
        u"(function(){if(window.__veskMac||!("_s + quelt::OurSites::cinemaHostJS() +
        u"))return;window.__veskMac=1;try{"_s + pageScript(u"bridge"_s) + u"}catch(e){}})();"_s;
    return script;
}

const QString& pushShimJS() {
    static const QString script = wrapped(pageScript(u"push-shim"_s));
    return script;
}

const QString& handlersJS() {
    // Only the main frame's document of a cinema page has the relay.
    static const QString script = wrapped(pageScript(u"handlers"_s));
    return script;
}

const QString& channelJS() {
    static const QString script = u"(function(){if(window.top!==window||!("_s +
                                  quelt::OurSites::cinemaHostJS() + u"))return;try{"_s +
                                  WebPages::webChannelScript() + u";"_s + pageScript(u"channel"_s) +
                                  u"}catch(e){}})();"_s;
    return script;
}

QString safeTopLine(double barHeight) {
    const long px = std::lround(barHeight);
    return u"document.documentElement.style.setProperty('--safe-t','%1px','important');"_s.arg(px);
}

QString userScript(double barHeight) {
    // At document start this engine has no root element yet: the line runs
    // once there is one, and a failure never stops the scripts after it.
    const QString safeTop =
        u"(function(){function f(){"_s + safeTopLine(barHeight) +
        u"}try{if(document.documentElement)f();else new MutationObserver(function(m,o){"
        "if(document.documentElement){o.disconnect();try{f()}catch(e){}}})"
        ".observe(document,{childList:true})}catch(e){}})();"_s;
    return safeTop + handlersJS() + sidebarCSS() + bridgeJS() + pushShimJS();
}

QString jsString(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (json.size() < 2) return u"\"\""_s;
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON allows these two line separators inside strings; older script
    // engines do not.
    literal.replace(QChar(0x2028), u"\\u2028"_s).replace(QChar(0x2029), u"\\u2029"_s);
    return literal;
}

// ---- acting on the page --------------------------------------------------------

QString goTo(const QString& path) {
    // The path goes in as a string literal; the script compares link
    // addresses as text, so no path can change what it does.
    return u"(function(p){var l=null,a=document.querySelectorAll('.side a[href], .tabbar "
           u"a[href]');"
           "for(var i=0;i<a.length;i++){if(a[i].getAttribute('href')===p){l=a[i];break}}"
           "if(l&&l.offsetParent){l.click();return}if(location.pathname===p)return;"
           "history.pushState(null,'',p);dispatchEvent(new PopStateEvent('popstate'))})("_s +
           jsString(path) + u")"_s;
}

const QString& openSearch() {
    static const QString script =
        u"document.activeElement&&document.activeElement.blur&&document.activeElement.blur();"
        "dispatchEvent(new KeyboardEvent('keydown',{key:'/',bubbles:true}))"_s;
    return script;
}

const QString& clearStorage() {
    // A script error only means there was nothing to clear.
    static const QString script = u"try{localStorage.clear();sessionStorage.clear()}catch(e){};0"_s;
    return script;
}

const QString& clickConnectionButton() {
    static const QString script =
        u"(function(){var a=document.querySelector('.side-conn');if(!a||!a.offsetParent)return "
        u"false;"
        "a.click();return true;})()"_s;
    return script;
}

const QString& themeColour() {
    static const QString script =
        u"(function(){var m=document.querySelector('meta[name=\"theme-color\"]');"
        "return m&&m.content?String(m.content):''})()"_s;
    return script;
}

const QString& pauseMedia() {
    static const QString script =
        u"document.querySelectorAll('video,audio').forEach(function(m){try{m.pause()}catch(e){}})"_s;
    return script;
}

QString pointInPage(double x, double y) {
    return u"(function(x,y){var e=document.elementFromPoint(x,y);"
           "while(e&&e.shadowRoot){var i=e.shadowRoot.elementFromPoint(x,y);if(!i||i===e)break;"
           "e=i}return !!e&&!"_s +
           framesPattern + u".test(e.tagName)})("_s + QString::number(x, 'f', 2) + u","_s +
           QString::number(y, 'f', 2) + u")"_s;
}

const QString& focusInPage() {
    static const QString script =
        u"(function(){var e=document.activeElement;"
        "while(e&&e.shadowRoot&&e.shadowRoot.activeElement)e=e.shadowRoot.activeElement;"
        "return !(e&&"_s +
        framesPattern + u".test(e.tagName))})()"_s;
    return script;
}

}  // namespace vesk::PageScripts
