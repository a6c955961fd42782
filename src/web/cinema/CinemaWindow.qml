// The cinema window: the main menu as its menu bar, and a web view over the
// rest. Every decision is the controller's or the owner's; this file only
// forwards the view's events and the menu's choices to them.
import QtQuick
import QtQuick.Window
import QtWebEngine
import QtWebChannel
import VeskWeb

Window {
    id: window

    required property MainWindowController controller
    required property WebEngineProfile profile
    required property WebChannel channel
    // Set by the controller when the owner gives one.
    property MainMenuBar mainMenu

    // The size and the minimum are the controller's: fitted to the screen,
    // or as the user left them.
    color: controller.background

    // The application's user scripts, injected at document start into the
    // main frame only: one in the page's own world, and the relay to the
    // web channel in the application's world, which the page cannot reach.
    function install(pageSource: string, channelSource: string) {
        // Qt 6.4's QtWebEngine type descriptions lack the script's enums
        // (and below, the view's webChannelWorld), so qmllint cannot see
        // them.
        // qmllint disable unqualified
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
        // qmllint enable unqualified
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

    // The main menu as the window's menu bar.
    MainMenuView {
        id: menuBar
        objectName: "menuBar"
        mainMenu: window.mainMenu
        width: parent.width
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
        // qmllint disable unqualified type
        webChannelWorld: WebEngineScript.ApplicationWorld
        // qmllint enable unqualified type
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
