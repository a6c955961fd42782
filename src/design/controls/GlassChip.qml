import QtQuick
import QueltDesign

// A capsule label with an optional symbol; gold with dark ink when selected.
// It is as wide as its text needs: never wrapped, never cut.
Item {
    id: chip
    property string text
    property string symbol
    property bool isSelected: false
    GlassChipLookSource {
        id: looks
        isSelected: chip.isSelected
    }
    readonly property glassChipLook look: looks.look

    implicitWidth: row.implicitWidth + 2 * look.horizontalPadding
    implicitHeight: Math.max(look.minimumHeight, row.implicitHeight)
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    SkyMaterial {
        anchors.fill: parent
        cornerRadius: height / 2
        visible: chip.look.material
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.look.fill
    }
    SkyInsideBorder {
        anchors.fill: parent
        cornerRadius: height / 2
        color: chip.look.border
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: chip.look.spacing
        SkySymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.symbol.length > 0
            name: chip.symbol
            size: chip.look.symbolSize
            weight: chip.look.weight
            color: chip.look.ink
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideNone
            maximumLineCount: 1
            color: chip.look.ink
            font.pixelSize: chip.look.textSize
            font.weight: chip.look.weight
        }
    }
}
