// The sky sun, plain and dimmed, and the wordmark lit and unlit.
SkyGradientBox {
    width: 700
    height: 380
    skyState: SkyStateKind.Dawn
    Row {
        x: 20; y: 20
        spacing: 30
        SkySun { objectName: "sun"; diameter: 140; SkyEnvironment.reduceMotion: true }
        SkySun { objectName: "emberSun"; diameter: 100; SkyEnvironment.dimmed: true; SkyEnvironment.reduceMotion: true }
        Column {
            spacing: 30
            VeskWordmark { objectName: "wordmark"; markWidth: 92; lit: true }
            VeskWordmark { markWidth: 92; lit: false }
            VeskWordmark { markWidth: 200; lit: true }
            VeskLettersShape { width: 62; height: 32; strokeWidth: 2; strokeColor: SkyInk.gold }
        }
    }
}
