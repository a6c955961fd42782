import QtQuick
import QtTest
import QueltDesign

Item {
    id: root
    width: 600
    height: 600

    Component {
        id: rowComponent
        TimelineRow {
            width: 400
            time: "8:00 PM"
            title: "Дюна"
            subtitle: "Фильм"
            kind: SkyTitleKind.Movie
            property int opened: 0
            property int followed: 0
            onOpen: opened++
            onFollow: followed++
            poster: Rectangle { objectName: "poster"; color: SkyInk.gold }
        }
    }
    Component {
        id: cardComponent
        TimelineCard {
            width: 500
            TimelineRow { objectName: "first"; time: "20:00"; title: "A"; subtitle: "B" }
            TimelineDivider { objectName: "divider" }
            TimelineRow { objectName: "second"; showsTime: false; title: "C"; subtitle: "D" }
        }
    }
    Component {
        id: boneComponent
        GlassBone { width: 40; height: 12; cornerRadius: 5 }
    }
    Component {
        id: skeletonComponent
        TimelineRowSkeleton { width: 400; titleWidth: 180 }
    }
    Component {
        id: nextUpComponent
        NextUpCard {
            width: 500
            lead: "Сегодня"
            value: "20:00"
            title: "Дюна"
            subtitle: "Фильм"
            property int opened: 0
            property int followed: 0
            onOpen: opened++
            onFollow: followed++
            poster: Rectangle { color: SkyInk.gold }
        }
    }
    Component {
        id: rollingComponent
        SkyRollingText { text: "20:00"; font.pixelSize: 10 }
    }
    Component {
        id: pillComponent
        StatusPill { tone: StatusPillTone.Ok; verbatim: "<b>x</b>" }
    }

    TestCase {
        name: "Timeline"
        when: windowShown

        // Colours as drawn (8 bits a channel): a text keeps its colour rounded.
        function sameColor(a, b) {
            return Math.abs(a.r - b.r) < 0.005 && Math.abs(a.g - b.g) < 0.005
                && Math.abs(a.b - b.b) < 0.005 && Math.abs(a.a - b.a) < 0.005
        }

        function cleanup() {
            SkyPlatform.textSize = SkyTextSizeKind.Large
            SkyPlatform.colorScheme = SkyColorSchemeKind.Light
            SkyPlatform.reduceMotion = false
        }

        function test_theClockSitsOverItsPeriod() {
            const row = createTemporaryObject(rowComponent, root)
            const clock = findChild(row, "timelineClock")
            const period = findChild(row, "timelinePeriod")
            compare(clock.text, "8:00")
            compare(period.text, "PM")
            verify(period.visible)
            verify(!findChild(row, "timelineAllDay").visible)
            verify(sameColor(clock.color, SkyInk.primary))
            compare(findChild(row, "timelineTime").width, 50)
            row.time = "20:00"
            verify(!period.visible)
            compare(findChild(row, "timelineOpener").Accessible.name, "Дюна, Фильм, 20:00")
        }

        function test_allDayRowsSayWhollyAndFollowedTurnGold() {
            const row = createTemporaryObject(rowComponent, root)
            row.time = undefined
            const allDay = findChild(row, "timelineAllDay")
            verify(allDay.visible)
            compare(allDay.text, "весь день")
            compare(allDay.maximumLineCount, 2)
            verify(sameColor(allDay.color, SkyInk.secondary))
            row.isFollowing = true
            verify(sameColor(allDay.color, SkyInk.gold))
            row.time = "20:00"
            verify(sameColor(findChild(row, "timelineClock").color, SkyInk.gold))
        }

        function test_withoutTheTimeColumnNothingOfTheTimeIsShownOrRead() {
            const row = createTemporaryObject(rowComponent, root, { showsTime: false })
            verify(!findChild(row, "timelineTime").visible)
            compare(findChild(row, "timelineOpener").Accessible.name, "Дюна, Фильм")
            compare(findChild(row, "timelineTitle").mapToItem(row, 0, 0).x, 44 + 12)
        }

        function test_anAccessibilitySizeDropsTheTimeAndThePoster() {
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility1
            const row = createTemporaryObject(rowComponent, root, { time: "20:00" })
            verify(!findChild(row, "timelineTime").visible)
            verify(!findChild(row, "timelinePoster").visible)
            compare(findChild(row, "timelineSubtitle").text, "20:00 · Фильм")
            compare(findChild(row, "timelineOpener").Accessible.name, "Дюна, Фильм")
            compare(findChild(row, "timelineTitle").mapToItem(row, 0, 0).x, 0)
            // The poster was made once and is kept for a smaller size.
            verify(findChild(row, "poster"))
            SkyPlatform.textSize = SkyTextSizeKind.Large
            verify(findChild(row, "timelinePoster").visible)
            compare(findChild(row, "timelineSubtitle").text, "Фильм")
        }

        function test_onlyAnOpeningRowTakesTaps() {
            const still = createTemporaryObject(rowComponent, root)
            mouseClick(findChild(still, "timelineTitle"))
            compare(still.opened, 0)
            const opener = findChild(still, "timelineOpener")
            compare(opener.Accessible.role, Accessible.StaticText)
            compare(opener.Accessible.description, "")

            const opening = createTemporaryObject(rowComponent, root, { opens: true })
            mouseClick(findChild(opening, "timelineTitle"))
            mouseClick(findChild(opening, "timelineTime"))
            compare(opening.opened, 2)
            compare(opening.followed, 0)
            const button = findChild(opening, "timelineOpener")
            compare(button.Accessible.role, Accessible.Button)
            compare(button.Accessible.description, "Открывает карточку")
            mousePress(findChild(opening, "timelineTitle"))
            tryCompare(findChild(button, "pressContent"), "opacity", 0.6, 30000)
            mouseRelease(findChild(opening, "timelineTitle"))
        }

        function test_theToggleFollowsTheAccessory() {
            const row = createTemporaryObject(rowComponent, root, { opens: true, accessory: TimelineAccessory.Bell })
            const toggle = findChild(row, "timelineToggle")
            compare(toggle.kind, SkyToggleKind.Bell)
            compare(toggle.x + toggle.width, row.width)
            mouseClick(toggle)
            compare(row.followed, 1)
            compare(row.opened, 0)
            row.accessory = TimelineAccessory.Bookmark
            compare(toggle.kind, SkyToggleKind.Bookmark)
            compare(toggle.Accessible.name, "Следить: Дюна")
        }

        function test_outsideTextShowsLiterally() {
            const row = createTemporaryObject(rowComponent, root, { title: "<b>x</b>", subtitle: "<i>y</i>" })
            const title = findChild(row, "timelineTitle")
            compare(title.text, "<b>x</b>")
            compare(title.textFormat, Text.PlainText)
            compare(findChild(row, "timelineSubtitle").textFormat, Text.PlainText)
            const plain = createTemporaryObject(rowComponent, root, { title: "x" })
            // Markup read as markup would draw just "x".
            verify(title.contentWidth > 2 * findChild(plain, "timelineTitle").contentWidth)
        }

        function test_theCardStacksRowsOnRaisedGlassWithADivider() {
            const card = createTemporaryObject(cardComponent, root)
            const glass = findChild(card, "timelineGlass")
            compare(glass.x, 16)
            compare(glass.width, 468)
            compare(glass.cornerRadius, 26)
            verify(glass.isRaised)
            const first = findChild(card, "first")
            compare(first.width, 468 - 16 - 4)
            compare(first.mapToItem(glass, 0, 0).y, 4)
            const line = findChild(findChild(card, "divider"), "dividerLine")
            compare(line.x, 118)
            compare(line.height, 1 / Math.max(1, Screen.devicePixelRatio))
            compare(line.width, first.width - 118 - 12)
            verify(sameColor(line.color, SkyInk.hairline))
            compare(card.height, first.height + line.height + findChild(card, "second").height + 8)
        }

        function test_aBoneFadesUnlessMotionIsReduced() {
            SkyPlatform.reduceMotion = true
            const still = createTemporaryObject(boneComponent, root)
            verify(!still.fading)
            verify(!still.dim)
            // Over frames the window draws, the still bone keeps its opacity.
            for (let i = 0; i < 3; ++i) {
                still.Window.window.update()
                verify(waitForRendering(still, 30000))
            }
            compare(still.opacity, 0.14)
            SkyPlatform.reduceMotion = false
            const moving = createTemporaryObject(boneComponent, root)
            verify(moving.fading)
            verify(moving.dim)
            tryVerify(() => moving.opacity < 0.12, 30000)
            tryVerify(() => moving.opacity > 0.125, 30000)
            verify(moving.opacity >= 0.07 - 1e-9 && moving.opacity <= 0.14 + 1e-9)
        }

        function test_theSkeletonKeepsTheRowsOutline() {
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility3
            const skeleton = createTemporaryObject(skeletonComponent, root)
            const title = findChild(skeleton, "skeletonTitle")
            const subtitle = findChild(skeleton, "skeletonSubtitle")
            compare(Qt.size(title.width, title.height), Qt.size(180, 13))
            compare(Qt.size(subtitle.width, subtitle.height), Qt.size(96, 10))
            compare(subtitle.y - title.y, 21)
            compare(title.mapToItem(skeleton, 0, 0).x, 118)
            verify(findChild(skeleton, "skeletonTime").visible)
            verify(findChild(skeleton, "skeletonPoster").visible)
            compare(skeleton.height, 86)
            verify(skeleton.Accessible.ignored)
            skeleton.titleWidth = 0
            compare(subtitle.y - title.y, 21)
        }

        function test_nextUpTapsReachOnlyTheirTarget() {
            const card = createTemporaryObject(nextUpComponent, root)
            mouseClick(findChild(card, "nextUpBookmark"))
            compare(card.followed, 1)
            compare(card.opened, 0)
            mouseClick(findChild(card, "nextUpTitle"))
            mouseClick(findChild(card, "nextUpPoster"))
            compare(card.opened, 2)
            compare(card.followed, 1)
            // The padding at the card's bottom-leading corner.
            mouseClick(card, 16 + 6, card.height - 6)
            compare(card.opened, 2)
            compare(card.followed, 1)
            const opener = findChild(card, "nextUpOpener")
            compare(opener.Accessible.name, "Сегодня 20:00. Дюна, Фильм")
            compare(opener.Accessible.description, "Открывает карточку")
        }

        function test_nextUpDropsThePosterAndRollsOnlyWhenAnimated() {
            const card = createTemporaryObject(nextUpComponent, root)
            const rolling = findChild(card, "nextUpRolling")
            verify(!rolling.rolls)
            card.animated = true
            verify(rolling.rolls)
            verify(sameColor(findChild(card, "nextUpLead").color, SkyInk.secondary))
            card.isFollowing = true
            verify(sameColor(findChild(card, "nextUpLead").color, SkyInk.gold))
            verify(findChild(card, "nextUpPoster").visible)
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility2
            verify(!findChild(card, "nextUpPoster").visible)
            verify(!rolling.visible)
            compare(findChild(card, "nextUpTitle").mapToItem(card, 0, 0).x, 16 + 18)
        }

        function test_rollingCellsFollowALaterFont() {
            const rolling = createTemporaryObject(rollingComponent, root)
            const small = rolling.implicitWidth
            rolling.font.pixelSize = 40
            verify(rolling.implicitWidth > 3 * small, rolling.implicitWidth + " vs " + small)
            // The colon's cell too, not only the digits'.
            rolling.text = ":"
            const colon = rolling.implicitWidth
            rolling.font.pixelSize = 10
            verify(rolling.implicitWidth < colon)
        }

        function test_aPillShowsMarkupLiterallyInItsTonesColours() {
            const pill = createTemporaryObject(pillComponent, root)
            const word = findChild(pill, "pillWord")
            compare(word.text, "<B>X</B>")
            compare(word.textFormat, Text.PlainText)
            const background = pill.look.background
            const foreground = pill.look.foreground
            compare(findChild(pill, "pillDot").color, foreground)
            compare(findChild(pill, "pillDot").width, 7)
            SkyPlatform.colorScheme = SkyColorSchemeKind.Dark
            const dark = createTemporaryObject(pillComponent, root)
            compare(dark.look.background, background)
            compare(dark.look.foreground, foreground)
            compare(pill.Accessible.name, "<B>X</B>")
        }

        function test_anEmptyWordLeavesTheDotAlone() {
            const pill = createTemporaryObject(pillComponent, root, { verbatim: "" })
            compare(pill.width, 27)
            compare(pill.height, 24)
            pill.verbatim = undefined
            pill.text = "в эфире"
            compare(findChild(pill, "pillWord").text, "В ЭФИРЕ")
            SkyPlatform.textSize = SkyTextSizeKind.Accessibility5
            verify(findChild(pill, "pillWord").font.pixelSize > 11)
            compare(findChild(pill, "pillDot").width, 7)
        }
    }
}
