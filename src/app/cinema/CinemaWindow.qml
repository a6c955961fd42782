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

    // The size and the minimum are the controller's: fitted to the screen,
    // or as the user left them.
    color: controller.background

    // The application's user script, injected at document start into the
    // main frame's own world.
    function install(source: string) {
        const script = WebEngine.script()
        script.name = "vesk"
        script.sourceCode = source
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = false
        view.userScripts.clear()
        view.userScripts.insert(script)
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
        backgroundColor: "transparent"
        settings.playbackRequiresUserGesture: false
        settings.fullScreenSupportEnabled: true
        settings.errorPageEnabled: false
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
