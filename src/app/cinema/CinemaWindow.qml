// The cinema window: a web view over the whole window. Every decision is
// the controller's; this file only forwards the view's events to it.
import QtQuick
import QtQuick.Window
import QtWebEngine
import QtWebChannel
import Vesk.Cinema

Window {
    id: window

    required property MainWindowController controller
    required property WebEngineProfile profile
    required property WebChannel channel

    width: 1280
    height: 820
    minimumWidth: 760
    minimumHeight: 540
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

    WebEngineView {
        id: view
        objectName: "webView"
        anchors.fill: parent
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
