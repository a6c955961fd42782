pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A main view and a side view: side by side from a stage width of 740 on (the
// main view leading, taking what the side column leaves; the side column the
// smaller of 0.45 of the stage width and `sideWidth`), one above the other
// below it (`sideFirst` puts the side view on top). Both views are made once;
// a change of width only moves them. The stage width is the environment's
// (560 outside any page).
Item {
    id: columns
    property bool sideFirst: false
    property real sideWidth: 320
    property Component main
    property Component side

    readonly property real stageWidth: SkyEnvironment.stageWidth
    readonly property real mainHeight: mainView.item ? mainView.height : 0
    readonly property real sideHeight: sideView.item ? sideView.height : 0
    readonly property skyStageColumnsLook look: SkyStageLooks.columns(stageWidth, width, sideWidth, sideFirst,
                                                                      mainHeight, sideHeight)
    readonly property bool twoColumns: look.twoColumns

    implicitWidth: stageWidth
    implicitHeight: look.height

    Loader {
        id: mainView
        objectName: "columnsMain"
        x: columns.look.mainX
        y: columns.look.mainY
        width: columns.look.mainWidth
        sourceComponent: columns.main
    }
    Loader {
        id: sideView
        objectName: "columnsSide"
        x: columns.look.sideX
        y: columns.look.sideY
        width: columns.look.sideWidth
        sourceComponent: columns.side
    }
}
