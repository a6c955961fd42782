// What the program's own web pages share: a profile that keeps nothing on
// disk, a script installed before a page's own, and the web channel's script.
#pragma once

#include <QString>

class QObject;
class QQuickWebEngineProfile;
class QWindow;

namespace vesk::WebPages {

// An off-the-record profile with its cache in memory and no persistent
// cookies: a page in it shares nothing with the cinema's site data.
QQuickWebEngineProfile* privateProfile(QObject* parent);

// Installs `source` to run at document creation, in the page's own (main)
// world, in the main frame only: for every page of a profile, or for one
// web view (both hold a `userScripts` collection). A view's own scripts are
// given again to a renderer started after a crash; this engine does not
// give a profile's scripts again.
void addStartScript(QObject* profileOrView, const QString& name, const QString& source);

// The text of qwebchannel.js, which a page needs to reach the web channel.
const QString& webChannelScript();

// Brings a page's window that is already made back to the front, restored
// if it was minimized.
void bringForward(QWindow* window);

// Makes the web helper's QML module VeskWeb known to QML; once per process
// is enough, more calls do nothing. Each engine that loads its QML also
// needs the import path "qrc:/qt/qml".
void registerQmlTypes();

}  // namespace vesk::WebPages
