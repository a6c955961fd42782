// The power orb in its phases and looks, the sky sun, and the wordmark.
SkyGradientBox {
    id: gallery
    width: 1100
    height: 760
    skyState: SkyStateKind.Night

    Grid {
        x: 10; y: 10
        columns: 4
        spacing: 6
        Repeater {
            model: [
                { name: "off", phase: SkyPhase.Off, failed: false, dimmed: false, enabled: true, face: SkyOrbFace.Power },
                { name: "busy", phase: SkyPhase.Busy, failed: false, dimmed: false, enabled: true, face: SkyOrbFace.Power },
                { name: "on", phase: SkyPhase.On, failed: false, dimmed: false, enabled: true, face: SkyOrbFace.Power },
                { name: "on-dimmed", phase: SkyPhase.On, failed: false, dimmed: true, enabled: true, face: SkyOrbFace.Power },
                { name: "failed", phase: SkyPhase.Off, failed: true, dimmed: false, enabled: true, face: SkyOrbFace.Power },
                { name: "disabled", phase: SkyPhase.Off, failed: false, dimmed: false, enabled: false, face: SkyOrbFace.Power },
                { name: "scan", phase: SkyPhase.Off, failed: false, dimmed: false, enabled: true, face: SkyOrbFace.Scan },
                { name: "busy-dimmed", phase: SkyPhase.Busy, failed: false, dimmed: true, enabled: true, face: SkyOrbFace.Power }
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
                    font.pixelSize: SkyType.styleSize(SkyTextStyleKind.Caption, SkyTextSizeKind.Large)
                }
            }
        }
    }
}
