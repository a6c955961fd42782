import QtQuick
import QueltDesign

// Text in one of the panel's faces (SkyFaceKind.Hero, LargeTitle, Title,
// Section, RowTitle, Body, Sub, Eyebrow, Time, Button), following the user's
// text size. Text from outside is shown as plain text.
Text {
    id: faced
    property int face: SkyFaceKind.Body
    SkyFaceLookSource {
        id: looks
        face: faced.face
    }
    readonly property skyFaceLook faceLook: looks.look

    font: faceLook.font
    textFormat: Text.PlainText
    color: SkyInk.primary
}
