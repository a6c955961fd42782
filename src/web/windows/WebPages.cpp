/*
 * Lays the common groundwork for the program's own pages: a private profile, scripts put into a
 * page early, the web channel library's text, and raising a window. The functions don't depend on
 * each other, and the two that hold a static local do their work on the first call only.
 */
#include "WebPages.h"

#include <QFile>
#include <QMetaObject>
#include <QVariant>
#include <QWebEngineScript>
#include <QWindow>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;

// Declared at global scope on purpose: inside the namespace below it would name a different
// function, and the link would fail.
void qml_register_types_VeskWeb();

namespace vesk::WebPages {

QQuickWebEngineProfile* privateProfile(QObject* parent) {
    auto* profile = new QQuickWebEngineProfile(parent);
    profile->setOffTheRecord(true);
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    return profile;
}

void addStartScript(QObject* profileOrView, const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The script collection is reached through its property: this Qt gives
    // the Quick profile and view no typed accessor.
    QMetaObject::invokeMethod(qvariant_cast<QObject*>(profileOrView->property("userScripts")),
                              "insert", Q_ARG(QWebEngineScript, script));
}

const QString& webChannelScript() {
    static const QString text = [] {
        // The file comes from Qt's built-in resources. If it can't be opened the text is empty,
        // and that empty result is kept for the rest of the process.
        QFile file(u":/qtwebchannel/qwebchannel.js"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

void bringForward(QWindow* window) {
    if (window->visibility() == QWindow::Minimized) window->showNormal();
    window->show();
    window->raise();
    window->requestActivate();
}

void registerQmlTypes() {
    static const bool once = [] {
        qml_register_types_VeskWeb();
        return true;
    }();
    Q_UNUSED(once);
}

}  // namespace vesk::WebPages
