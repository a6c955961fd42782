import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 1100
    height: 700

    Component {
        id: pageComponent
        SkyStagePage {
            id: page
            width: 788
            height: 600
            title: "Релизы"
            eyebrow: "Сегодня"
            model: 200
            property int made: 0
            delegate: Rectangle {
                required property int index
                width: SkyEnvironment.stageWidth
                height: 40
                color: "transparent"
                Component.onCompleted: page.made++
            }
            SkyStageColumns {
                objectName: "columns"
                width: parent.width
                sideWidth: 360
                sideFirst: true
                main: Item { objectName: "main"; implicitHeight: 50; height: 50 }
                side: Item { objectName: "side"; implicitHeight: 30; height: 30 }
            }
            SkyStageWidthReader {
                objectName: "reader"
            }
            Item {
                objectName: "probe"
                readonly property int scheme: SkyEnvironment.colorScheme
                width: 10; height: 10
            }
            SkeletonBlock {
                objectName: "skeletonInside"
                width: 40; height: 10
            }
        }
    }
    Component {
        id: outsideComponent
        Item {
            SkyStageWidthReader { objectName: "reader" }
            SkyStageColumns {
                objectName: "columns"
                width: 800
                main: Item { height: 50 }
                side: Item { height: 30 }
            }
            SkeletonBlock { objectName: "skeleton"; width: 40; height: 10 }
        }
    }
    Component {
        id: flowComponent
        SkyFlowLayout {
            spacing: 8
            Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 20; color: SkyInk.gold }
            Rectangle { objectName: "b"; implicitWidth: 40; implicitHeight: 30; color: SkyInk.gold }
            Rectangle { objectName: "c"; implicitWidth: 40; implicitHeight: 10; color: SkyInk.gold }
        }
    }
    Component {
        id: sectionComponent
        StageSectionHeader { width: 400; title: "Сегодня" }
    }
    Component {
        id: stateComponent
        Item {
            SkyEnvironment.stageState: SkyStateKind.Dawn
            SkyStageBackdrop { objectName: "backdrop"; width: 100; height: 100; sceneActive: false }
        }
    }

    TestCase {
        name: "Stage"
        when: windowShown

        function cleanup() {
            SkyPlatform.textSize = SkyTextSizeKind.Large
            SkyPlatform.colorScheme = SkyColorSchemeKind.Light
            SkyPlatform.reduceMotion = false
        }

        function test_aPageIsDarkUnderALightDesktop() {
            SkyPlatform.colorScheme = SkyColorSchemeKind.Light
            const page = createTemporaryObject(pageComponent, root)
            const outside = createTemporaryObject(outsideComponent, root)
            tryCompare(findChild(page, "probe"), "scheme", SkyColorSchemeKind.Dark, 30000)
            const inside = findChild(page, "skeletonInside")
            const plain = findChild(outside, "skeleton")
            verify(!Qt.colorEqual(inside.look.base, plain.look.base))
            verify(inside.look.bandWhite.a < 0.1)
            verify(plain.look.bandWhite.a > 0.8)
            // The rows made lazily are inside the page too.
            tryVerify(() => page.column.itemAtIndex(0) !== null, 30000)
            const row = page.column.itemAtIndex(0)
            compare(row.SkyEnvironment.colorScheme, SkyColorSchemeKind.Dark)
        }

        function test_columnsAtAPageOf788Not787_data() {
            return [
                { tag: "788", width: 788, stage: 740, two: true, side: 333 },
                { tag: "787", width: 787, stage: 739, two: false, side: 739 },
                { tag: "650", width: 650, stage: 560, two: false, side: 560 },
            ]
        }
        function test_columnsAtAPageOf788Not787(data) {
            const page = createTemporaryObject(pageComponent, root, { width: data.width })
            const columns = findChild(page, "columns")
            tryCompare(columns, "stageWidth", data.stage, 30000)
            compare(page.stageWidth, data.stage)
            compare(findChild(page, "reader").stageWidth, data.stage)
            compare(columns.twoColumns, data.two)
            const side = findChild(columns, "columnsSide")
            const main = findChild(columns, "columnsMain")
            compare(side.width, data.side)
            if (data.two) {
                compare(main.x, 0)
                compare(side.x, data.stage - data.side)
                compare(columns.height, 50)
            } else {
                // sideFirst: the side view on top, the main view under it.
                compare(side.y, 0)
                compare(main.y, 30)
                compare(columns.height, 80)
            }
        }

        function test_theColumnIsCentredAndBuiltLazily() {
            const page = createTemporaryObject(pageComponent, root, { width: 1000 })
            compare(page.stageWidth, 952)
            tryVerify(() => page.column.itemAtIndex(0) !== null, 30000)
            const row = page.column.itemAtIndex(0)
            compare(row.width, 952)
            compare(row.mapToItem(page, 0, 0).x, 24)
            // A wider window: a wider column, centred again.
            page.width = 1400
            compare(page.stageWidth, 1240)
            tryVerify(() => row.width === 1240 && row.mapToItem(page, 0, 0).x === 80, 30000)
            compare(page.column.count, 200)
            verify(page.made > 0)
            verify(page.made < 60, "made " + page.made)
        }

        function test_theHeaderShowsTheEyebrowOnlyWhenThereIsOne() {
            const page = createTemporaryObject(pageComponent, root)
            const header = page.headerItem
            // The header grows as its content sizes itself; the column stays at its top.
            tryVerify(() => header.height > 100, 30000)
            tryVerify(() => header.mapToItem(page, 0, 0).y === 0, 30000)
            verify(findChild(header, "stageEyebrow").visible)
            page.eyebrow = ""
            verify(!findChild(header, "stageEyebrow").visible)
            compare(findChild(header, "stageTitle").text, "Релизы")
            const titles = findChild(header, "stageTitles")
            compare(titles.x, 20)
            compare(titles.Accessible.name, "Релизы")
        }

        function test_theWidthReaderGives560OutsideAPage() {
            const outside = createTemporaryObject(outsideComponent, root)
            compare(findChild(outside, "reader").stageWidth, 560)
            const columns = findChild(outside, "columns")
            compare(columns.twoColumns, false)
            compare(findChild(columns, "columnsSide").y, 50)
        }

        function test_theFlowLayoutWrapsAndCentresItsRows() {
            const flow = createTemporaryObject(flowComponent, root, { width: 100 })
            flow.relayout()
            compare(flow.rowCount, 2)
            compare(flow.implicitHeight, 48)
            compare(flow.implicitWidth, 88)
            const a = findChild(flow, "a"), b = findChild(flow, "b"), c = findChild(flow, "c")
            compare(Qt.point(a.x, a.y), Qt.point(0, 5))
            compare(Qt.point(b.x, b.y), Qt.point(48, 0))
            compare(Qt.point(c.x, c.y), Qt.point(0, 38))
            // Narrower: one per row; a hidden child takes no place.
            b.visible = false
            flow.width = 40
            flow.relayout()
            compare(flow.rowCount, 2)
            compare(Qt.point(c.x, c.y), Qt.point(0, 28))
        }

        function test_withoutAWidthTheFlowIsOneRow() {
            const flow = createTemporaryObject(flowComponent, root)
            flow.relayout()
            compare(flow.rowCount, 1)
            compare(flow.width, 136)
            compare(flow.height, 30)
            compare(findChild(flow, "c").x, 96)
        }

        function test_aSectionHeaderWithoutDetailShowsOnlyItsTitle() {
            const header = createTemporaryObject(sectionComponent, root)
            verify(!findChild(header, "sectionDetail").visible)
            compare(findChild(header, "sectionTitle").x, 24)
            compare(findChild(header, "sectionTitle").y, 24)
            header.detail = "3 релиза"
            const title = findChild(header, "sectionTitle")
            const detail = findChild(header, "sectionDetail")
            verify(detail.visible)
            compare(detail.x, title.x + title.width + 8)
            compare(detail.y + detail.baselineOffset, title.y + title.baselineOffset)
            compare(header.Accessible.name, "Сегодня, 3 релиза")
        }

        function test_theBackdropShowsTheStageState() {
            const holder = createTemporaryObject(stateComponent, root)
            const backdrop = findChild(holder, "backdrop")
            compare(backdrop.skyState, SkyCanvas.Dawn)
            compare(backdrop.mode, SkyCanvas.Ambient)
            holder.SkyEnvironment.stageState = SkyStateKind.Day
            compare(backdrop.skyState, SkyCanvas.Day)
        }
    }
}
