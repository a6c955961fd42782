import QtQuick
import QueltDesign

// Hands its children the stage width they size themselves by: the width of
// the nearest page's column, or 560 outside any page.
//
//   SkyStageWidthReader { id: reader; Grid { columns: reader.stageWidth > 600 ? 3 : 2 } }
Item {
    readonly property real stageWidth: SkyEnvironment.stageWidth
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
