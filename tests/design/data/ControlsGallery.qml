// The panel controls on a night sky: glass surfaces, gold and quiet buttons,
// icon buttons, chips, a notice, switch rows and status lines, each in its
// states.
Item {
    id: gallery
    width: 900
    height: 760

    // The sky with a few bright shapes, behind the glass for its material to blur.
    SkyGradientBox {
        id: backdrop
        anchors.fill: parent
        skyState: SkyStateKind.Night
        Repeater {
            model: 6
            delegate: Rectangle {
                required property int index
                x: 40 + index * 140; y: 30 + (index % 2) * 40
                width: 70; height: 70; radius: 35
                color: index % 2 ? SkyInk.gold : "#7AB4EE"
            }
        }
    }

    Column {
        x: 20; y: 20
        spacing: 18
        SkyEnvironment.backdrop: backdrop

        Row {
            spacing: 16
            Repeater {
                model: [
                    { label: "raised", raised: true, rt: false, hc: false },
                    { label: "flat", raised: false, rt: false, hc: false },
                    { label: "contrast", raised: true, rt: false, hc: true },
                    { label: "solid", raised: true, rt: true, hc: false }
                ]
                delegate: SkyGlass {
                    required property var modelData
                    objectName: "glass-" + modelData.label
                    width: 190; height: 90
                    cornerRadius: 18
                    isRaised: modelData.raised
                    SkyEnvironment.reduceTransparency: modelData.rt
                    SkyEnvironment.increasedContrast: modelData.hc
                    SkyFaceText { anchors.centerIn: parent; face: SkyFaceKind.Section; text: parent.parent.modelData.label }
                }
            }
        }

        Row {
            spacing: 16
            GoldButton { objectName: "gold"; width: 200; text: "Подключить"; icon: "power" }
            GoldButton { objectName: "quiet"; width: 200; text: "Добавить"; isQuiet: true }
            GoldButton { objectName: "disabled"; width: 200; text: "Недоступно"; enabled: false }
            GoldButton { width: 200; text: "Без прозрачности"; isQuiet: true; SkyEnvironment.reduceTransparency: true }
        }

        Row {
            spacing: 12
            GlassIconButton { symbol: "xmark"; label: "Закрыть" }
            GlassIconButton { symbol: "gearshape"; label: "Нет символа" }
            GlassIconButton { symbol: "arrow.clockwise"; label: "Обновить"; enabled: false }
            GlassIconButton { symbol: "bell"; label: "Напоминания"; SkyEnvironment.reduceTransparency: true }
            GlassChip { text: "Все"; isSelected: true }
            GlassChip { text: "Игры"; symbol: "gamecontroller" }
            GlassChip { text: "Очень длинная подпись чипа, которую нельзя обрезать" }
        }

        Row {
            spacing: 16
            GlassNotice {
                width: 400
                symbol: "exclamationmark.triangle"
                title: "Нужно разрешение"
                text: "Система попросит разрешить добавление конфигурации VPN. Это нужно один раз."
                GoldButton { width: parent.width; text: "Разрешить" }
            }
            GlassNotice {
                width: 300
                symbol: "info.circle"
                title: "Без текста"
            }
        }

        SkyGlass {
            width: 420; height: 150
            cornerRadius: 18
            isRaised: true
            Column {
                x: 16; width: parent.width - 32
                GlassSwitchRow {
                    width: parent.width
                    isOn: true
                    labelText: "Оставаться подключённым"
                    Column {
                        width: parent.width
                        SkyFaceText { face: SkyFaceKind.RowTitle; text: "Оставаться подключённым" }
                        SkyFaceText { face: SkyFaceKind.Sub; text: "Переподключаться после сна и смены сети"; color: SkyInk.secondary }
                    }
                }
                GlassSwitchRow {
                    width: parent.width
                    isOn: false
                    labelText: "Игры"
                    SkyFaceText { face: SkyFaceKind.RowTitle; text: "Игры" }
                }
            }
        }

        Row {
            spacing: 30
            SkyStatusLine { width: 200; word: "Подключено"; since: new Date(Date.now() - 3725 * 1000) }
            SkyStatusLine { width: 200; word: "Подключаю…" }
            SkyStatusLine { objectName: "emptyLine"; width: 200 }
            Column {
                spacing: 4
                SkyFaceText { face: SkyFaceKind.Eyebrow; text: "eyebrow face" }
                SkyFaceText { face: SkyFaceKind.Hero; text: "12:45" }
                SkyFaceText { face: SkyFaceKind.Time; text: "1:01:01" }
            }
        }
    }
}
