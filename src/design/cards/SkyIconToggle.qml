import QtQuick
import QueltDesign

// The body of the follow and reminder toggles: one of two symbols, centred in
// a 44-point square that takes taps anywhere in it. It shows `isOn` as the
// owner passes it; a tap only emits `action()`.
Item {
    id: toggle
    property int kind: SkyToggleKind.Bookmark
    property bool isOn: false
    // Optional: leave it unset, or set `undefined`, for a label without a subject.
    property alias subject: looks.subject
    signal action()

    SkyToggleSource {
        id: looks
        kind: toggle.kind
        isOn: toggle.isOn
    }
    readonly property skyToggleLook look: looks.look
    // Bounces played so far (each change of the look's trigger plays one).
    property int bounces: 0

    implicitWidth: look.side
    implicitHeight: look.side
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: toggle.isOn
    Accessible.name: toggle.look.label
    Accessible.description: toggle.look.value
    Accessible.onToggleAction: toggle.action()
    Accessible.onPressAction: toggle.action()
    Keys.onSpacePressed: toggle.action()
    Keys.onReturnPressed: toggle.action()

    readonly property string shownSymbol: look.symbol
    onShownSymbolChanged: {
        if (look.replaces) replace.restart()
        else replace.complete()
    }
    readonly property bool bounce: look.bounce
    onBounceChanged: {
        bounces++
        bounceAnimation.restart()
    }

    Item {
        id: bouncing
        anchors.fill: parent
        SkySymbol {
            id: symbol
            objectName: "toggleSymbol"
            anchors.centerIn: parent
            name: toggle.look.symbol
            size: toggle.look.size
            weight: toggle.look.weight
            color: toggle.look.color
        }
    }

    ParallelAnimation {
        id: replace
        NumberAnimation { target: symbol; property: "scale"; from: toggle.look.replaceFromScale; to: 1; duration: toggle.look.replaceDuration; easing: SkyMotion.easeOut }
        NumberAnimation { target: symbol; property: "opacity"; from: 0; to: 1; duration: toggle.look.replaceDuration; easing: SkyMotion.easeOut }
    }
    SequentialAnimation {
        id: bounceAnimation
        NumberAnimation { target: bouncing; property: "scale"; to: toggle.look.bounceScale; duration: toggle.look.bounceDuration / 2; easing: SkyMotion.easeOut }
        NumberAnimation { target: bouncing; property: "scale"; to: 1; duration: toggle.look.bounceDuration / 2; easing: SkyMotion.easeInOut }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: toggle.action()
    }
}
