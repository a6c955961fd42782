import QtQuick
import QueltDesign

// Text in one of the panel's faces ("hero", "largeTitle", "title", "section",
// "rowTitle", "body", "sub", "eyebrow", "time", "button"), following the
// user's text size. Text from outside is shown as plain text.
Text {
    property string face: "body"
    readonly property var faceLook: SkyLooks.face(face, SkyEnvironment.textSize)

    font: faceLook.font
    textFormat: Text.PlainText
    color: SkyInk.primary
}
