import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 400
    height: 400

    Component {
        id: cardComponent
        PaperCard {
            width: 360
            topPadding: 4; leadingPadding: 16; bottomPadding: 4; trailingPadding: 16
            Column {
                width: parent.width
                PaperRow { objectName: "first"; width: parent.width; isFirst: true; title: "Тариф"; value: "Премиум" }
                PaperRow { objectName: "second"; width: parent.width; verbatimTitle: ""; title: "Тариф"; value: "12" }
            }
        }
    }
    Component {
        id: posterComponent
        PosterView {
            width: 100
            height: 150
            cornerRadius: 12
            title: "ßeta"
            kind: SkyTitleKind.Movie
        }
    }

    TestCase {
        name: "PaperAndPoster"
        when: windowShown

        function cleanup() { SkyPlatform.textSize = SkyTextSizeKind.Large }

        function test_onlyTheFirstRowHasNoHairline() {
            const card = createTemporaryObject(cardComponent, root)
            const first = findChild(card, "first")
            const second = findChild(card, "second")
            compare(findChild(first, "paperHairline").visible, false)
            const line = findChild(second, "paperHairline")
            compare(line.visible, true)
            compare(line.width, second.width)
            compare(line.y, 0)
            compare(line.height, 1 / Math.max(1, Screen.devicePixelRatio))
            verify(!card.isRaised)
        }

        function test_anEmptyVerbatimTitleStaysEmpty() {
            const card = createTemporaryObject(cardComponent, root)
            compare(findChild(findChild(card, "second"), "paperTitle").text, "")
            compare(findChild(findChild(card, "first"), "paperTitle").text, "Тариф")
            findChild(card, "second").verbatimTitle = undefined
            compare(findChild(findChild(card, "second"), "paperTitle").text, "Тариф")
        }

        function test_theValueSitsAtTheTrailingEdgeOrUnderTheTitle() {
            const card = createTemporaryObject(cardComponent, root)
            const row = findChild(card, "first")
            const value = findChild(row, "paperValue")
            compare(value.x + value.width, row.width)
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility3
            const title = findChild(row, "paperTitle")
            compare(value.x, 0)
            compare(value.y, title.y + title.height + 5)
        }

        function test_thePosterShowsItsPhase_data() {
            return [
                { tag: "missing", phase: PosterPhase.Missing, placeholder: true, skeleton: false },
                { tag: "loading", phase: PosterPhase.Loading, placeholder: false, skeleton: true },
                { tag: "loaded", phase: PosterPhase.Loaded, placeholder: false, skeleton: false },
            ]
        }
        function test_thePosterShowsItsPhase(data) {
            const poster = createTemporaryObject(posterComponent, root, { phase: data.phase })
            compare(findChild(poster, "posterPlaceholder").visible, data.placeholder)
            compare(findChild(poster, "posterSkeleton").visible, data.skeleton)
            compare(findChild(poster, "posterPicture").visible, data.phase === PosterPhase.Loaded)
            compare(poster.Accessible.ignored, true)
        }

        function test_thePlaceholderLetter() {
            const poster = createTemporaryObject(posterComponent, root)
            compare(findChild(poster, "posterInitial").text, "SS")
            compare(poster.look.letterSize, 46)
            poster.width = 20
            compare(poster.look.letterSize, 14)
        }
    }
}
