// The power orb in its phases and looks, the sky sun, and the wordmark.
SkyGradientBox {
    id: gallery
    width: 1100
    height: 760
    skyState: "night"

    Grid {
        x: 10; y: 10
        columns: 4
        spacing: 6
        Repeater {
            model: [
                { name: "off", phase: "off", failed: false, dimmed: false, enabled: true, face: "power" },
                { name: "busy", phase: "busy", failed: false, dimmed: false, enabled: true, face: "power" },
                { name: "on", phase: "on", failed: false, dimmed: false, enabled: true, face: "power" },
                { name: "on-dimmed", phase: "on", failed: false, dimmed: true, enabled: true, face: "power" },
                { name: "failed", phase: "off", failed: true, dimmed: false, enabled: true, face: "power" },
                { name: "disabled", phase: "off", failed: false, dimmed: false, enabled: false, face: "power" },
                { name: "scan", phase: "off", failed: false, dimmed: false, enabled: true, face: "scan" },
                { name: "busy-dimmed", phase: "busy", failed: false, dimmed: true, enabled: true, face: "power" }
            ]
            delegate: Item {
                required property var modelData
                width: 262; height: 262 + 18
                SkyOrbButton {
                    objectName: "orb-" + parent.modelData.name
                    phase: parent.modelData.phase
                    isFailed: parent.modelData.failed
                    face: parent.modelData.face
                    enabled: parent.modelData.enabled
                    SkyEnvironment.dimmed: parent.modelData.dimmed
                    SkyEnvironment.reduceMotion: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 262
                    text: parent.modelData.name
                    color: SkyInk.secondary
                    font.pixelSize: SkyType.styleSize("caption", "large")
                }
            }
        }
    }
}
