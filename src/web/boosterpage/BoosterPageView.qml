import QtQuick
import QtWebEngine
import QtWebChannel
import VeskWeb

// The booster window's content: the booster page in a web view whose only
// way out is the web channel. Navigation away from the page and new windows
// are refused; a crashed page is reloaded.
Rectangle {
    id: root
    color: "#081230"
    required property BoosterPageWindow host
    required property WebEngineProfile pageProfile
    required property QtObject pageChannel
    required property url pageUrl

    function reloadPage() {
        web.url = root.pageUrl
        web.reload()
    }

    WebChannel {
        id: channel
    }

    WebEngineView {
        id: web
        objectName: "web"
        anchors.fill: parent
        profile: root.pageProfile
        backgroundColor: "transparent"
        webChannel: channel
        url: root.pageUrl
        onNavigationRequested: function (request) {
            if (!root.host.allows(request.url))
                request.reject()
        }
        // Left unhandled, a new window is never opened.
        onNewWindowRequested: function (request) {}
        onRenderProcessTerminated: function (status, code) {
            root.host.pageCrashed()
        }
        onLoadingChanged: function (info) {
            if (info.status === WebEngineView.LoadStartedStatus)
                root.host.pageLoading()
        }
    }

    Component.onCompleted: channel.registerObject("booster", root.pageChannel)
}
