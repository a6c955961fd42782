import QtQuick
import QtWebEngine
import QtWebChannel
import VeskWeb

// The trailer window's content: the player page in a web view whose only
// way out is the web channel, and the reason when no trailer can be shown.
// Every decision is the host's; this file only forwards the view's events.
Rectangle {
    id: root
    color: "#000000"
    required property TrailerHost host
    required property WebEngineProfile pageProfile
    required property QtObject pageBridge

    function loadPage(html: string, base: url) {
        web.loadHtml(html, base)
    }
    function evaluate(source: string) {
        web.runJavaScript(source)
    }
    function tearDown() {
        web.stop()
        web.url = "about:blank"
    }

    WebChannel {
        id: channel
    }

    WebEngineView {
        id: web
        objectName: "web"
        anchors.fill: parent
        visible: root.host.shown !== TrailerHost.Failed
        profile: root.pageProfile
        backgroundColor: "#000000"
        webChannel: channel
        settings.playbackRequiresUserGesture: false
        settings.javascriptCanOpenWindows: false
        onNavigationRequested: function (request) {
            if (!root.host.allowsNavigation(request.url, request.isMainFrame))
                request.reject()
        }
        // Left unhandled, a new window is never opened.
        onNewWindowRequested: function (request) {}
        onRenderProcessTerminated: function (status, code) {
            root.host.renderProcessEnded()
        }
    }

    Text {
        objectName: "failure"
        anchors.centerIn: parent
        width: parent.width - 64
        visible: root.host.shown === TrailerHost.Failed
        text: root.host.failureText
        color: "#ffffff"
        font.pixelSize: 17
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    Component.onCompleted: channel.registerObject("trailer", root.pageBridge)
}
