import QtQuick
import QueltDesign

// The sky behind a stage's pages: the animated sky in its ambient mode, for
// the stage state of the environment (`SkyEnvironment.stageState`, which the
// application sets on the subtree that holds a stage; night without it).
SkyBackdrop {
    id: backdrop
    skyState: SkyStageLooks.backdropSky(backdrop.SkyEnvironment.stageState)
    mode: SkyCanvas.Ambient
}
