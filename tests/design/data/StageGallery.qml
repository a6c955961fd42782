// A page of the stage with every timeline view on it, for the screenshots.
SkyStagePage {
    id: page
    anchors.fill: parent
    title: "Релизы"
    // As the application does: the palette follows the page's dark scheme.
    SkyEnvironment.paletteScope: SkyPaletteScope.Scheme
    eyebrow: "Понедельник, 14 декабря"
    trailing: Component { StatusPill { objectName: "livePill"; tone: StatusPillTone.Sun; verbatim: "в эфире" } }
    model: 6
    delegate: TimelineRowSkeleton {
        required property int index
        width: page.stageWidth - 32
        x: 16 + 16
        titleWidth: 120 + 30 * (index % 3)
    }

    NextUpCard {
        objectName: "nextUp"
        lead: "Следующий"
        value: "20:00"
        title: "Дюна: Часть вторая"
        subtitle: "Фильм · Кинотеатр"
        isFollowing: true
        poster: Component { PosterView { title: "Дюна"; kind: SkyTitleKind.Movie; cornerRadius: 10 } }
    }
    StageSectionHeader { title: "Сегодня"; detail: "3 релиза" }
    SkyStageColumns {
        width: parent.width
        sideWidth: 320
        main: Component {
            TimelineCard {
                TimelineRow {
                    time: "8:00 PM"
                    title: "Поднятие уровня в одиночку"
                    subtitle: "Аниме · 2 сезон, 5 серия"
                    kind: SkyTitleKind.Anime
                    isFollowing: true
                    opens: true
                    poster: Component { PosterView { title: "Поднятие"; kind: SkyTitleKind.Anime; cornerRadius: 8 } }
                }
                TimelineDivider {}
                TimelineRow {
                    title: "<b>Разделение</b>"
                    subtitle: "Сериал · весь сезон"
                    kind: SkyTitleKind.Show
                    accessory: TimelineAccessory.Bell
                    poster: Component { PosterView { title: "Разделение"; kind: SkyTitleKind.Show; cornerRadius: 8 } }
                }
                TimelineDivider {}
                TimelineRow {
                    time: "23:30"
                    title: "Ведьмак"
                    subtitle: "Игра"
                    kind: SkyTitleKind.Game
                    accessory: TimelineAccessory.Bell
                    isFollowing: true
                    poster: Component { PosterView { title: "Ведьмак"; kind: SkyTitleKind.Game; cornerRadius: 8; phase: PosterPhase.Loading } }
                }
            }
        }
        side: Component {
            Item {
                implicitHeight: flow.height + 32
                height: implicitHeight
                SkyFlowLayout {
                    id: flow
                    objectName: "pills"
                    x: 32
                    y: 16
                    width: parent.width - 64
                    spacing: 8
                    StatusPill { tone: StatusPillTone.Ok; verbatim: "в сети" }
                    StatusPill { tone: StatusPillTone.Muted; verbatim: "ожидание" }
                    StatusPill { tone: StatusPillTone.Sun; verbatim: "премьера" }
                    StatusPill { tone: StatusPillTone.Bad; verbatim: "ошибка" }
                    StatusPill { tone: StatusPillTone.Paper; verbatim: "архив" }
                    StatusPill { tone: StatusPillTone.Ok; verbatim: "" }
                    SkeletonBlock { implicitWidth: 120; implicitHeight: 24; cornerRadius: 12 }
                }
            }
        }
    }
    StageSectionHeader { title: "Загружается" }
}
