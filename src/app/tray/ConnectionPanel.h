// What the connection panel (ConnectionPanel.qml) shows and how it is laid
// out, as plain functions of the connection and booster state: the orb's
// look, the texts, which cards, rows and buttons are there, and the layout
// numbers. The QML composes these; nothing here touches a model.
#pragma once

#include "connection/ConnectionModel.h"
#include "connection/EntrancePing.h"

#include "orb/SkyPhase.h"
#include "setup/ServerProfile.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace vesk::ConnectionPanel {

using Kind = ConnectionModel::PhaseKind;

// ---- orb and status line ----

struct Orb {
    quelt::design::SkyPhase::Phase phase = quelt::design::SkyPhase::Phase::Off;
    bool isFailed = false;
    bool operator==(const Orb&) const = default;
};
// on → on; approving, starting → busy; off, noSetup → off; failed → off with
// the failed look.
Orb orb(Kind phase);

// The running clock's start: the connection's start while on, else none.
std::optional<QDateTime> clockSince(Kind phase, const std::optional<QDateTime>& since);

// The setup screen replaces the controls while there is no setup.
bool showsSetupScreen(Kind phase);
// The approval card: while a connect waits for the approval, and while the
// tunnel is on over a service of another build than the application's
// (`updateDue`), whose press updates it.
bool showsApproval(Kind phase, bool updateDue);

// The approval card's words: what it asks for before the press, and what
// it says while the approved service starts. An installed service of
// another build is updated, not installed for the first time.
struct ApprovalWords {
    QString title;
    QString ask;
    QString starting;
    bool operator==(const ApprovalWords&) const = default;
};
ApprovalWords approvalWords(bool updateDue);

// The message under the status line: the trouble text, else, while a
// connect waits on a slow tunnel service (`slowService`), that sentence,
// else the server note, else nothing.
std::optional<QString> message(const std::optional<QString>& trouble,
                               const std::optional<QString>& serverNote, bool slowService = false);
// The message while a connect waits on a tunnel service that has not
// answered for a while.
QString slowServiceSentence();

// A command as a message shows it: its words (a path, an option) never
// broken at a line's end, only the spaces between them; the text reads and
// is read out the same.
QString wholeWords(const QString& command);

// ---- servers ----

// "1234 мс": the number in plain digits (no grouping), a space, "мс".
QString latencyText(qint64 milliseconds);

// The server header's action word: "Готово" while the list is open,
// "Сменить" otherwise.
QString headerAction(bool choosing);

// How a row shows an entrance's latency.
struct RowPing {
    enum class Style { none, latency, measuring, silent };
    Style style = Style::none;
    QString text;  // empty for none
    bool operator==(const RowPing&) const = default;
};
RowPing rowPing(const EntrancePing& ping);

// One row of the server list; the automatic choice is the first row, with
// an empty id.
struct Row {
    QString id;
    QString title;
    EntrancePing ping;
    bool selected = false;
    bool up = true;
    bool isAuto = false;
    bool operator==(const Row&) const = default;
};
// The automatic row, then one row per offered entrance, in order. Nothing is
// checked when the pinned id is no longer among the entrances.
QList<Row> rows(const QList<quelt::ServerProfile::Entrance>& choices,
                const QMap<QString, EntrancePing>& pings, const std::optional<QString>& pinned);

// ---- games ----

// The line under the games switch. Its latency keeps its number and "мс" on
// one line: a no-break space joins them, so a wrap never leaves the unit alone.
QString gamesNote(bool gamesOn, const std::optional<quelt::ServerProfile::Entrance>& via,
                  const QMap<QString, EntrancePing>& pings);

// ---- setup line ----

struct SetupActions {
    bool cabinet = false;
    bool refresh = false;
    bool refreshEnabled = false;
    bool forget = true;
    bool operator==(const SetupActions&) const = default;
};
// "Кабинет" with a cabinet; "Обновить" unless the stored setup is made of
// pasted keys (also without a stored record), disabled while refreshing;
// "Убрать" always.
SetupActions setupActions(bool hasCabinet, const quelt::ServerProfile* stored, bool isRefreshing);

// ---- setup screen ----

// What the link field shows for a link offered from outside: a
// "quelt://add?url=" link as the link it carries, percent-decoded (the
// field reads it the same); any other text as it came.
QString offeredText(const QString& link);

// The link field holds nothing but white space and line breaks.
bool linkIsEmpty(const QString& link);
// What a submit hands to the model: the trimmed text, or nothing when the
// field is blank or an add is already running.
std::optional<QString> submission(const QString& link, bool adding);

// The link field after a paste of `pasted` over `text`, whose selection runs
// from `start` to `end` (the cursor where they are equal): a paste that holds
// a link or share keys takes the whole field, so that it never lands inside
// a link already there (two keys run together read as one broken key); any
// other text replaces the selection, as in every field. The cursor ends
// after the pasted text.
struct Paste {
    QString text;
    int cursor = 0;
    bool operator==(const Paste&) const = default;
};
Paste pasted(const QString& text, int start, int end, const QString& pasted);

struct AddButton {
    QString title;  // "Проверяю…" while adding, else "Заменить" or "Добавить"
    bool quiet = false;  // also disabled
    bool operator==(const AddButton&) const = default;
};
AddButton addButton(const QString& link, bool adding, bool replacing = false);

// The setup screen as it stands: the empty one while there is no setup, or
// the one holding a link offered from outside. With a setup present that
// screen asks before the link replaces it (`replacing`) and names the setup
// the user has.
struct SetupScreen {
    bool shown = false;
    bool replacing = false;
    QString title;
    QString explanation;
    bool operator==(const SetupScreen&) const = default;
};
SetupScreen setupScreen(Kind phase, bool offered, const QString& setupLine);

// ---- layout ----

// The panel's measures in points, as the QML reads them.
class Layout {
    Q_GADGET
    QML_VALUE_TYPE(panelLayout)
    Q_PROPERTY(double width MEMBER width CONSTANT)
    Q_PROPERTY(double controlsSide MEMBER controlsSide CONSTANT)
    Q_PROPERTY(double controlsBottom MEMBER controlsBottom CONSTANT)
    Q_PROPERTY(double controlsSpacing MEMBER controlsSpacing CONSTANT)
    Q_PROPERTY(double controlsSpacingTightest MEMBER controlsSpacingTightest CONSTANT)
    Q_PROPERTY(double setupSide MEMBER setupSide CONSTANT)
    Q_PROPERTY(double setupSpacing MEMBER setupSpacing CONSTANT)
    Q_PROPERTY(double foundTop MEMBER foundTop CONSTANT)
    Q_PROPERTY(double foundBottom MEMBER foundBottom CONSTANT)
    Q_PROPERTY(double foundTracking MEMBER foundTracking CONSTANT)
    Q_PROPERTY(double orbScale MEMBER orbScale CONSTANT)
    Q_PROPERTY(double orbDesign MEMBER orbDesign CONSTANT)
    Q_PROPERTY(double orbFrame MEMBER orbFrame CONSTANT)
    Q_PROPERTY(double orbTop MEMBER orbTop CONSTANT)
    Q_PROPERTY(double statusTop MEMBER statusTop CONSTANT)
    Q_PROPERTY(double cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(double cardSide MEMBER cardSide CONSTANT)
    Q_PROPERTY(double switchVertical MEMBER switchVertical CONSTANT)
    Q_PROPERTY(double approvalPadding MEMBER approvalPadding CONSTANT)
    Q_PROPERTY(double approvalSpacing MEMBER approvalSpacing CONSTANT)
    Q_PROPERTY(double headerVertical MEMBER headerVertical CONSTANT)
    Q_PROPERTY(double headerSpacing MEMBER headerSpacing CONSTANT)
    Q_PROPERTY(double labelSpacing MEMBER labelSpacing CONSTANT)
    Q_PROPERTY(double spacerMinimum MEMBER spacerMinimum CONSTANT)
    Q_PROPERTY(double rowVertical MEMBER rowVertical CONSTANT)
    Q_PROPERTY(double listMaximum MEMBER listMaximum CONSTANT)
    Q_PROPERTY(double cardTopInset MEMBER cardTopInset CONSTANT)
    Q_PROPERTY(double lastGameSide MEMBER lastGameSide CONSTANT)
    Q_PROPERTY(double lastGameTop MEMBER lastGameTop CONSTANT)
    Q_PROPERTY(double lastGameHeight MEMBER lastGameHeight CONSTANT)
    Q_PROPERTY(double boosterVertical MEMBER boosterVertical CONSTANT)
    Q_PROPERTY(double setupLineSide MEMBER setupLineSide CONSTANT)
    Q_PROPERTY(double setupLineSpacing MEMBER setupLineSpacing CONSTANT)
    Q_PROPERTY(double setupColumnSpacing MEMBER setupColumnSpacing CONSTANT)
    Q_PROPERTY(double wordmarkWidth MEMBER wordmarkWidth CONSTANT)
    Q_PROPERTY(double wordmarkTop MEMBER wordmarkTop CONSTANT)
    Q_PROPERTY(double fieldRadius MEMBER fieldRadius CONSTANT)
    Q_PROPERTY(double fieldSide MEMBER fieldSide CONSTANT)
    Q_PROPERTY(double fieldVertical MEMBER fieldVertical CONSTANT)
    Q_PROPERTY(double addBottom MEMBER addBottom CONSTANT)
    Q_PROPERTY(double footerSide MEMBER footerSide CONSTANT)
    Q_PROPERTY(double footerVertical MEMBER footerVertical CONSTANT)
    Q_PROPERTY(QColor footerShade MEMBER footerShade CONSTANT)
    Q_PROPERTY(QColor skyTop MEMBER skyTop CONSTANT)
    Q_PROPERTY(QColor skyMiddle MEMBER skyMiddle CONSTANT)
    Q_PROPERTY(QColor skyBottom MEMBER skyBottom CONSTANT)
    Q_PROPERTY(int choosingDuration MEMBER choosingDuration CONSTANT)
    Q_PROPERTY(double disabledOpacity MEMBER disabledOpacity CONSTANT)

public:
    double width = 330;
    double controlsSide = 18;
    double controlsBottom = 18;
    double controlsSpacing = 12;
    double controlsSpacingTightest = 4;  // where the screen is short
    double setupSide = 22;
    double setupSpacing = 14;
    double foundTop = 18;
    double foundBottom = -14;  // pulls the orb up under the mark
    double foundTracking = 1.3;
    double orbScale = 0.7;
    double orbDesign = 262;
    double orbFrame = 183.4;  // orbScale of the orb's design size
    double orbTop = 8;
    double statusTop = -6;
    double cardRadius = 18;
    double cardSide = 16;
    double switchVertical = 10;
    double approvalPadding = 16;
    double approvalSpacing = 10;
    double headerVertical = 12;
    double headerSpacing = 10;
    double labelSpacing = 2;
    double spacerMinimum = 8;
    double rowVertical = 9;
    double listMaximum = 230;
    double cardTopInset = 2;
    double lastGameSide = 10;
    double lastGameTop = 2;
    double lastGameHeight = 122;
    double boosterVertical = 11;
    double setupLineSide = 4;
    double setupLineSpacing = 12;
    double setupColumnSpacing = 4;
    double wordmarkWidth = 92;
    double wordmarkTop = 26;
    double fieldRadius = 14;
    double fieldSide = 14;
    double fieldVertical = 11;
    double addBottom = 20;
    double footerSide = 20;
    double footerVertical = 12;
    QColor footerShade = QColor::fromRgbF(0, 0, 0, 0.18f);
    // The night sky behind the panel, top to bottom: 081230, 182B52, 22396F.
    QColor skyTop = QColor(8, 18, 48);
    QColor skyMiddle = QColor(24, 43, 82);
    QColor skyBottom = QColor(34, 57, 111);
    int choosingDuration = 250;     // ms, ease-in-out
    double disabledOpacity = 0.45;  // a text button that cannot be pressed now
};

// The server list's height: as tall as its rows, at most listMaximum (then
// it scrolls).
double listHeight(double rowsHeight);

// The setup line stands in one row when its text, the spacing and its
// buttons fit the width; otherwise the text goes over the buttons.
bool setupLineFitsRow(double textWidth, double actionsWidth, double width);

// The spacing between the controls' rows, `gaps` of them, whose content is
// `natural` high at the standard spacing, in `room` (the height the screen
// gives them; 0 or less: no limit): the standard spacing while they fit;
// where they do not, as much less as it takes, in whole points, down to the
// tightest, so that a panel a little too tall (the setup line over two
// rows beside the last game's card on a small screen) shows whole with its
// last row above the footer. A panel that does not fit even at the
// tightest keeps the standard spacing and scrolls.
double controlsSpacing(double natural, double room, int gaps);

// Where the panel's content, scrolled to `offset` in a view `viewHeight`
// high, is scrolled to show its part from `top` to `bottom`: where it is
// when that part is in view; else the least move that shows it whole, or
// its top when it is taller than the view; always within the content.
double scrolledToShow(double offset, double viewHeight, double contentHeight, double top,
                      double bottom);

}  // namespace vesk::ConnectionPanel
