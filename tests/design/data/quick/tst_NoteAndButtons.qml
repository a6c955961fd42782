import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 360
    height: 300

    Component {
        id: cardComponent
        ServerNoteCard { width: 320 }
    }
    Component {
        id: sunComponent
        SunButtonStyle {
            width: 300
            text: "Продолжить"
            property int clicks: 0
            onClicked: clicks++
        }
    }
    Component {
        id: softComponent
        SoftButtonStyle {
            width: 300
            text: "Позже"
        }
    }

    TestCase {
        name: "NoteAndButtons"
        when: windowShown

        function test_theCardShowsTheSplitNote_data() {
            return [
                { tag: "two sentences", note: "Сервер обновлён. Подключитесь заново.", headline: "Сервер обновлён", text: "Подключитесь заново." },
                { tag: "headline only", note: "Всё работает.", headline: "Всё работает", text: "" },
                { tag: "long text only", note: "Это длинная заметка без ранней точки, которая тянется дальше шестидесяти знаков.", headline: "", text: "Это длинная заметка без ранней точки, которая тянется дальше шестидесяти знаков." },
                { tag: "nothing", note: "   ", headline: "", text: "" },
            ]
        }
        function test_theCardShowsTheSplitNote(data) {
            const card = createTemporaryObject(cardComponent, root, { note: data.note })
            const headline = findChild(card, "noteHeadline")
            const text = findChild(card, "noteText")
            compare(headline.visible, data.headline.length > 0)
            compare(headline.text, data.headline)
            compare(text.visible, data.text.length > 0)
            compare(text.text, data.text)
            compare(headline.textFormat, Text.PlainText)
            verify(card.isRaised)
        }

        function test_theSunButtonPressesAndFades() {
            const button = createTemporaryObject(sunComponent, root)
            compare(button.height, 52)
            compare(button.look.scale, 1)
            compare(button.look.fill.a, 1)
            mousePress(button)
            compare(button.look.scale, 0.98)
            fuzzyCompare(button.look.fill.a, 0.85, 0.005)
            mouseRelease(button)
            compare(button.clicks, 1)
            button.enabled = false
            compare(button.opacity, 0.5)
        }

        function test_theSoftButtonIsPressedAboveItsDisabledFade_data() {
            return [
                { tag: "rest", pressed: false, enabled: true, opacity: 1 },
                { tag: "pressed", pressed: true, enabled: true, opacity: 0.7 },
                { tag: "disabled", pressed: false, enabled: false, opacity: 0.5 },
                { tag: "pressed while disabled", pressed: true, enabled: false, opacity: 0.7 },
            ]
        }
        function test_theSoftButtonIsPressedAboveItsDisabledFade(data) {
            const button = createTemporaryObject(softComponent, root, { enabled: data.enabled, keyPressed: data.pressed })
            compare(button.height, 50)
            compare(button.look.opacity, data.opacity)
        }
    }
}
