import QtQuick
import QueltDesign

// A box painted with a sky state's gradient, top to bottom.
Rectangle {
    id: box
    property string skyState: "night"
    readonly property var stops: SkyPalettes.skyGradient(skyState)

    gradient: Gradient {
        GradientStop { position: box.stops[0].position; color: box.stops[0].color }
        GradientStop { position: box.stops[1].position; color: box.stops[1].color }
        GradientStop { position: box.stops[2].position; color: box.stops[2].color }
    }
}
