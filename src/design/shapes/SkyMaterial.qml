pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// The ultra-thin material: what lies behind, blurred and lightly frosted. Qt
// cannot blur what lies behind a window, so the material blurs the backdrop
// its environment names (a sibling layer, such as the panel's sky). Without
// one, or without shader effects, it is the translucent fill the design allows.
Item {
    id: material
    property real cornerRadius: 0
    readonly property real shapeRadius: Math.min(cornerRadius, Math.min(width, height) / 2)
    readonly property Item behind: SkyEnvironment.backdrop
    readonly property bool blurs: behind !== null && GraphicsInfo.api !== GraphicsInfo.Software
    readonly property skyMaterialLook look: SkyLooks.material

    Rectangle {
        objectName: "materialFill"
        anchors.fill: parent
        radius: material.shapeRadius
        color: material.look.fallback
        visible: !material.blurs
    }

    // Built only while it blurs. A Repeater, not a Loader: Qt 6.4's Loader
    // refuses to make the components of a file whose components are bound to it.
    Repeater {
        model: material.blurs ? 1 : 0
        delegate: Item {
            anchors.fill: parent
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                visible: false
                live: true
                sourceItem: material.behind
                // Where the material sits over the backdrop; refreshed as either moves.
                sourceRect: {
                    material.x; material.y; material.width; material.height
                    material.behind.width; material.behind.height
                    return material.mapToItem(material.behind, 0, 0, material.width, material.height)
                }
            }
            Rectangle {
                id: shape
                anchors.fill: parent
                radius: material.shapeRadius
                visible: false
            }
            SkyBlurEffect {
                anchors.fill: parent
                source: behind
                blur: material.look.blurRadius
                spreads: false
                mask: shape
            }
            Rectangle {
                anchors.fill: parent
                radius: material.shapeRadius
                color: material.look.frost
            }
        }
    }
}
