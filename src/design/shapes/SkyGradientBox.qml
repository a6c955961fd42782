import QtQuick
import QueltDesign

// A box painted with a sky state's gradient, top to bottom.
Rectangle {
    id: box
    property int skyState: SkyStateKind.Night
    readonly property skyGradientLook stops: SkyPalettes.gradientOf(skyState)

    gradient: Gradient {
        GradientStop { position: box.stops.position0; color: box.stops.color0 }
        GradientStop { position: box.stops.position1; color: box.stops.color1 }
        GradientStop { position: box.stops.position2; color: box.stops.color2 }
    }
}
