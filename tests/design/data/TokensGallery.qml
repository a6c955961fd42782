// The design tokens at a glance: the light, dark and note palettes, the five
// sky gradients and the type scale of the text styles at three text sizes.
Rectangle {
    id: gallery
    width: 900
    height: 720
    color: SkyPalettes.light.ground

    Column {
        x: SkySpace.s16
        y: SkySpace.s16
        spacing: SkySpace.s12

        Repeater {
            model: [SkyPalettes.light, SkyPalettes.dark, SkyPalettes.note]
            delegate: Row {
                id: paletteRow
                required property var modelData
                spacing: 2
                Text {
                    width: 44
                    text: paletteRow.modelData.theme
                    font.pixelSize: SkyType.styleSize(SkyTextStyleKind.Caption, SkyTextSizeKind.Large)
                    color: SkyPalettes.light.ink2
                }
                Repeater {
                    model: SkyPalettes.names
                    delegate: Rectangle {
                        required property string modelData
                        objectName: paletteRow.modelData.theme + "-" + modelData
                        width: 24
                        height: 36
                        radius: 4
                        color: paletteRow.modelData.colorNamed(modelData)
                        border.color: SkyPalettes.light.line
                    }
                }
            }
        }

        Row {
            spacing: SkySpace.s8
            Repeater {
                model: [
                    { name: "night", state: SkyStateKind.Night },
                    { name: "dawn", state: SkyStateKind.Dawn },
                    { name: "day", state: SkyStateKind.Day },
                    { name: "overcast", state: SkyStateKind.Overcast },
                    { name: "aurora", state: SkyStateKind.Aurora }
                ]
                delegate: SkyGradientBox {
                    required property var modelData
                    skyState: modelData.state
                    width: 160
                    height: 120
                    radius: SkyRadius.inset
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData.name
                        color: SkyInk.primary
                        font.pixelSize: SkyType.styleSize(SkyTextStyleKind.Callout, SkyTextSizeKind.Large)
                    }
                }
            }
        }

        Row {
            spacing: SkySpace.s24
            Repeater {
                model: ListModel {
                    ListElement { name: "small"; size: SkyTextSizeKind.Small }
                    ListElement { name: "large"; size: SkyTextSizeKind.Large }
                    ListElement { name: "accessibility2"; size: SkyTextSizeKind.Accessibility2 }
                }
                delegate: Column {
                    id: sizeColumn
                    required property string name
                    required property int size
                    spacing: 2
                    Text {
                        text: sizeColumn.name
                        color: SkyPalettes.light.accent
                        font.pixelSize: SkyType.styleSize(SkyTextStyleKind.Caption, SkyTextSizeKind.Large)
                        font.bold: true
                    }
                    Repeater {
                        model: ["largeTitle", "title", "title2", "title3", "headline", "body", "callout",
                                "subheadline", "footnote", "caption", "caption2"]
                        delegate: Text {
                            required property string modelData
                            text: modelData + " " + SkyType.styleSize(modelData, sizeColumn.size).toFixed(1)
                            color: SkyPalettes.light.ink
                            font.pixelSize: SkyType.styleSize(modelData, sizeColumn.size)
                        }
                    }
                }
            }
        }
    }
}
