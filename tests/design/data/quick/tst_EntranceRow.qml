import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 360
    height: 200

    Component {
        id: rowComponent
        EntranceRow {
            width: 360
            title: "Нидерланды"
        }
    }

    TestCase {
        name: "EntranceRow"
        when: windowShown

        function test_theSubtitleShowsWhenItHasAnyText_data() {
            return [
                { tag: "unset", subtitle: undefined, shown: false },
                { tag: "empty", subtitle: "", shown: false },
                { tag: "a blank", subtitle: " ", shown: true },
                { tag: "text", subtitle: "Амстердам", shown: true },
            ]
        }
        function test_theSubtitleShowsWhenItHasAnyText(data) {
            const row = createTemporaryObject(rowComponent, root, data.subtitle === undefined ? {} : { subtitle: data.subtitle })
            compare(findChild(row, "entranceSubtitle").visible, data.shown)
        }

        function test_theLatencySlot_data() {
            return [
                { tag: "measured", ping: EntrancePings.ms(42), text: "42 мс", progress: false },
                { tag: "no answer", ping: EntrancePings.silent, text: "нет ответа", progress: false },
                { tag: "measuring", ping: EntrancePings.measuring, text: "", progress: true },
                { tag: "unknown", ping: EntrancePings.unknown, text: "", progress: false },
            ]
        }
        function test_theLatencySlot(data) {
            const row = createTemporaryObject(rowComponent, root, { ping: data.ping })
            compare(row.look.pingText, data.text)
            compare(findChild(row, "entranceProgress").visible, data.progress)
            compare(findChild(row, "entrancePing").visible, data.text.length > 0 || data.progress)
            // The check mark keeps its place at the trailing edge in every case.
            const check = findChild(row, "entranceCheck")
            compare(check.x + check.width / 2, row.width - row.look.checkFrame / 2)
        }

        function test_selectingMovesNothing() {
            const row = createTemporaryObject(rowComponent, root, { ping: EntrancePings.ms(120) })
            const slot = findChild(row, "entrancePing")
            const check = findChild(row, "entranceCheck")
            const before = slot.x
            compare(check.opacity, 0)
            row.isSelected = true
            compare(slot.x, before)
            compare(check.opacity, 1)
            compare(row.Accessible.selected, true)
            compare(row.Accessible.role, Accessible.Button)
        }

        function test_aDimmedRowIsHalfOpaque() {
            const row = createTemporaryObject(rowComponent, root, { isDimmed: true })
            compare(row.opacity, 0.5)
        }

        function test_theTextsStartAtTheLeadingEdgeWithoutAnImage() {
            const plain = createTemporaryObject(rowComponent, root)
            compare(findChild(plain, "entranceTitle").mapToItem(plain, 0, 0).x, 0)
            const led = createTemporaryObject(rowComponent, root, { leading: "globe" })
            compare(findChild(led, "entranceTitle").mapToItem(led, 0, 0).x, 38)
        }

        function test_itReadsAsItsVisibleTexts() {
            const row = createTemporaryObject(rowComponent, root, { subtitle: "Амстердам", ping: EntrancePings.ms(1234) })
            compare(row.Accessible.name, "Нидерланды, Амстердам, 1234 мс")
        }

        function test_outsideTextIsPlain() {
            const row = createTemporaryObject(rowComponent, root, { title: "<b>x</b>" })
            compare(findChild(row, "entranceTitle").textFormat, Text.PlainText)
        }
    }
}
