import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 200
    height: 200

    Component {
        id: bookmark
        BookmarkToggle {
            property int taps: 0
            onAction: taps++
        }
    }
    Component {
        id: bell
        BellToggle {
            property int taps: 0
            onAction: taps++
        }
    }

    TestCase {
        name: "Toggles"
        when: windowShown

        function plainDesktop() {
            SkyPlatform.reduceMotion = false
            SkyPlatform.textSize = SkyTextSizeKind.Large
            SkyPlatform.colorScheme = SkyColorSchemeKind.Light
        }
        function init() {
            plainDesktop()
            haptics.clear()
        }
        function cleanup() { plainDesktop() }

        function test_labelsValuesAndSymbols_data() {
            return [
                { tag: "bookmark without a subject", kind: bookmark, isOn: false, label: "Следить", value: "не слежу", symbol: "bookmark" },
                { tag: "bookmark of a title", kind: bookmark, isOn: true, subject: "Дюна", label: "Следить: Дюна", value: "слежу", symbol: "bookmark.fill" },
                { tag: "bookmark of an empty subject", kind: bookmark, isOn: false, subject: "", label: "Следить: ", value: "не слежу", symbol: "bookmark" },
                { tag: "bell without a subject", kind: bell, isOn: false, label: "Напоминать", value: "не напоминаю", symbol: "bell.slash" },
                { tag: "bell of a title", kind: bell, isOn: true, subject: "Дюна", label: "Напоминать: Дюна", value: "напоминаю", symbol: "bell.fill" },
            ]
        }
        function test_labelsValuesAndSymbols(data) {
            const properties = { isOn: data.isOn }
            if (data.subject !== undefined) properties.subject = data.subject
            const toggle = createTemporaryObject(data.kind, root, properties)
            compare(toggle.look.label, data.label)
            compare(toggle.look.value, data.value)
            compare(toggle.look.symbol, data.symbol)
            compare(toggle.Accessible.name, data.label)
            compare(toggle.Accessible.description, data.value)
            compare(toggle.Accessible.checked, data.isOn)
        }

        function test_aSubjectCanBeTakenBack() {
            const toggle = createTemporaryObject(bookmark, root, { subject: "Дюна" })
            toggle.subject = undefined
            compare(toggle.look.label, "Следить")
        }

        function test_aTapAnywhereCallsTheActionOnceAndChangesNothing() {
            const toggle = createTemporaryObject(bookmark, root)
            mouseClick(toggle, 1, 1)
            compare(toggle.taps, 1)
            mouseClick(toggle, toggle.width - 1, toggle.height - 1)
            compare(toggle.taps, 2)
            compare(toggle.look.symbol, "bookmark")
            compare(haptics.taps, 0)
        }

        function test_theHapticFollowsChangesOfIsOnOnly() {
            const toggle = createTemporaryObject(bell, root, { isOn: true })
            compare(haptics.taps, 0)
            toggle.isOn = true
            compare(haptics.taps, 0)
            toggle.isOn = false
            compare(haptics.taps, 1)
            SkyPlatform.reduceMotion = true
            toggle.isOn = true
            compare(haptics.taps, 2)
        }

        function test_theBookmarkBouncesOnEachChangeOnlyWithMotion() {
            const moving = createTemporaryObject(bookmark, root)
            moving.isOn = true
            moving.isOn = false
            compare(moving.bounces, 2)
            SkyPlatform.reduceMotion = true
            const still = createTemporaryObject(bookmark, root)
            still.isOn = true
            still.isOn = false
            still.isOn = true
            compare(still.bounces, 0)
            compare(still.look.replaces, false)
        }

        function test_theBellNeverBounces() {
            const toggle = createTemporaryObject(bell, root)
            toggle.isOn = true
            toggle.isOn = false
            compare(toggle.bounces, 0)
        }

        function test_sizesAndColoursIgnoreTextSizeAndScheme_data() {
            return [
                { tag: "bookmark", kind: bookmark, size: 17 },
                { tag: "bell", kind: bell, size: 16 },
            ]
        }
        function test_sizesAndColoursIgnoreTextSizeAndScheme(data) {
            const plain = createTemporaryObject(data.kind, root, { isOn: true })
            const color = plain.look.color
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility5
            SkyPlatform.colorScheme = SkyColorSchemeKind.Dark
            const large = createTemporaryObject(data.kind, root, { isOn: true })
            compare(large.look.size, data.size)
            compare(large.width, 44)
            compare(large.height, 44)
            compare(large.look.color, color)
            compare(large.look.color, SkyInk.gold)
            large.isOn = false
            compare(large.look.color, SkyInk.tertiary)
        }
    }
}
