// The cinema window: the main menu as its menu bar, and a web view over the
// rest. Every decision is the controller's or the owner's; this file only
// forwards the view's events and the menu's choices to them.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtWebEngine
import QtWebChannel
import Vesk.Cinema

Window {
    id: window

    required property MainWindowController controller
    required property WebEngineProfile profile
    required property WebChannel channel
    // Set by the controller when the owner gives one.
    property MainMenuBar mainMenu: null

    width: 1280
    height: 820
    minimumWidth: 760
    minimumHeight: 540
    color: controller.background

    // The application's user scripts, injected at document start into the
    // main frame only: one in the page's own world, and the relay to the
    // web channel in the application's world, which the page cannot reach.
    function install(pageSource: string, channelSource: string) {
        const script = WebEngine.script()
        script.name = "vesk"
        script.sourceCode = pageSource
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = false
        const relay = WebEngine.script()
        relay.name = "vesk-channel"
        relay.sourceCode = channelSource
        relay.injectionPoint = WebEngineScript.DocumentCreation
        relay.worldId = WebEngineScript.ApplicationWorld
        relay.runsOnSubFrames = false
        view.userScripts.clear()
        view.userScripts.insert(script)
        view.userScripts.insert(relay)
    }

    // One of the view's editing actions (undo, cut, copy, ...).
    function edit(action: int) {
        view.triggerWebAction(action)
    }

    function run(source: string, id: int, world: int) {
        view.runJavaScript(source, world, function (result) {
            window.controller.scriptDone(id, result)
        })
    }

    onClosing: window.controller.closing()

    Connections {
        target: window.profile
        function onDownloadRequested(download) {
            window.controller.downloadRequested(download)
        }
    }

    // The menus come from the main menu's model; a menu's items are
    // validated as it opens. The items show their keys but do not take them:
    // the application's key filter runs the same commands.
    MenuBar {
        id: menuBar
        objectName: "menuBar"
        visible: window.mainMenu !== null
        width: parent.width
        height: visible ? implicitHeight : 0

        Instantiator {
            model: window.mainMenu
            delegate: Menu {
                id: menu
                required title
                required property MainMenuItems items
                // The widest item: a title and its key side by side.
                property real widest: 0

                width: Math.max(implicitWidth, widest + leftPadding + rightPadding)
                onAboutToShow: menu.items.validate()

                Instantiator {
                    model: menu.items
                    delegate: MenuItem {
                        id: entry
                        required property int index
                        required property string title
                        required property string keyText
                        required property bool separator
                        required enabled

                        text: entry.title
                        height: entry.separator ? 9 : implicitHeight
                        Accessible.role: entry.separator ? Accessible.Separator : Accessible.MenuItem
                        onTriggered: menu.items.choose(entry.index)

                        contentItem: Item {
                            implicitWidth: label.implicitWidth + keys.implicitWidth + 32
                            implicitHeight: label.implicitHeight
                            Rectangle {
                                visible: entry.separator
                                width: parent.width
                                height: 1
                                anchors.verticalCenter: parent.verticalCenter
                                color: entry.palette.mid
                            }
                            Text {
                                id: label
                                visible: !entry.separator
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.text
                                font: entry.font
                                color: entry.highlighted ? entry.palette.highlightedText
                                                         : entry.palette.windowText
                                opacity: entry.enabled ? 1 : 0.45
                            }
                            Text {
                                id: keys
                                visible: !entry.separator
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.keyText
                                font: entry.font
                                color: label.color
                                opacity: entry.enabled ? 0.6 : 0.3
                            }
                        }
                    }
                    onObjectAdded: (index, object) => {
                        menu.widest = Math.max(menu.widest, object.implicitWidth)
                        menu.insertItem(index, object)
                    }
                    onObjectRemoved: (index, object) => menu.removeItem(object)
                }
            }
            onObjectAdded: (index, object) => menuBar.insertMenu(index, object)
            onObjectRemoved: (index, object) => menuBar.removeMenu(object)
        }
    }

    WebEngineView {
        id: view
        objectName: "webView"
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true
        profile: window.profile
        webChannel: window.channel
        // The channel's transport exists only in the application's world:
        // no script of a page can post to the application directly.
        webChannelWorld: WebEngineScript.ApplicationWorld
        backgroundColor: "transparent"
        settings.playbackRequiresUserGesture: false
        settings.fullScreenSupportEnabled: true
        settings.errorPageEnabled: false
        // Addresses for other applications (magnet:, quelt:...) reach the
        // controller only when a click or key led to them.
        settings.unknownUrlSchemePolicy: WebEngineSettings.AllowUnknownUrlSchemesFromUserInteraction

        onNavigationRequested: request => window.controller.navigationRequested(request)
        onNewWindowRequested: request => window.controller.newWindowRequested(request)
        onLoadingChanged: info => window.controller.loadingChanged(info.url, info.status, info.errorDomain, info.errorCode)
        onUrlChanged: window.controller.urlChanged()
        onTitleChanged: window.controller.pageTitleChanged(view.title)
        onRenderProcessTerminated: window.controller.renderProcessEnded()
        onJavaScriptDialogRequested: request => {
            request.accepted = true
            window.controller.dialogRequested(request)
        }
        onFileDialogRequested: request => {
            request.accepted = true
            window.controller.fileDialogRequested(request)
        }
        onFullScreenRequested: request => {
            request.accept()
            window.visibility = request.toggleOn ? Window.FullScreen : Window.Windowed
        }
    }
}
