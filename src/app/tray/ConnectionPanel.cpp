/*
 * Turns the connection, server and setup state into what the panel shows: looks, texts, rows,
 * button states and a few computed sizes. The functions hold no state and change none of their
 * inputs, so a caller asks again whenever the state changes. Texts go through the translation
 * helper, and the numbers the layout functions use come from a default Layout, so a changed
 * measure there also moves the results here.
 */
#include "ConnectionPanel.h"

#include "base/Localized.h"
#include "base/TextKit.h"
#include "base/UrlParts.h"

#include <algorithm>
#include <cmath>

namespace vesk::ConnectionPanel {

using quelt::design::SkyPhase::Phase;

Orb orb(Kind phase) {
    switch (phase) {
        case Kind::on:
            return {Phase::On, false};
        case Kind::approving:
        case Kind::starting:
            return {Phase::Busy, false};
        case Kind::failed:
            return {Phase::Off, true};
        case Kind::off:
        case Kind::noSetup:
            break;
    }
    return {Phase::Off, false};
}

std::optional<QDateTime> clockSince(Kind phase, const std::optional<QDateTime>& since) {
    return phase == Kind::on ? since : std::nullopt;
}

bool showsSetupScreen(Kind phase) {
    return phase == Kind::noSetup;
}

bool showsApproval(Kind phase, bool updateDue) {
    return phase == Kind::approving || (phase == Kind::on && updateDue);
}

ApprovalWords approvalWords(bool updateDue) {
    if (updateDue)
        return {quelt::tr("Обнови службу подключения"),
                quelt::tr("Служба подключения обновится. В окне установки разреши Vesk "
                          "поставить новую версию."),
                quelt::tr("Служба подключения обновлена и запускается…")};
    return {quelt::tr("Разреши подключение"),
            quelt::tr("В окне установки разреши Vesk поставить службу подключения. Это один раз."),
            quelt::tr("Служба подключения установлена и запускается…")};
}

// One message at a time, the most urgent first: with a trouble text, a slow service and a server
// note all present, only the trouble is shown, and the note returns once the other two are gone.
std::optional<QString> message(const std::optional<QString>& trouble,
                               const std::optional<QString>& serverNote, bool slowService) {
    if (trouble) return trouble;
    if (slowService) return slowServiceSentence();
    return serverNote;
}

QString slowServiceSentence() {
    return quelt::tr("Служба подключения отвечает медленно — подключение продолжается.");
}

QString wholeWords(const QString& command) {
    // A word joiner after each place the line breaking rules would break at
    // inside a word ("/", "-"): it has no width and no sound.
    QString out;
    // Room for the worst case, a joiner after every character, so the text does not have to grow
    // on the way.
    out.reserve(command.size() * 2);
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        out.append(c);
        // A "/" or "-" at the end or before a space gets no joiner, so the line can still break at
        // that space. In "/opt/a -b" joiners follow both slashes and the dash.
        const bool inside = i + 1 < command.size() && !command.at(i + 1).isSpace();
        if (inside && (c == u'/' || c == u'-')) out.append(QChar(0x2060));
    }
    return out;
}

QString latencyText(qint64 milliseconds) {
    // The kit's placeholder filling writes plain digits, never grouped.
    return quelt::tr("%lld мс", milliseconds);
}

QString headerAction(bool choosing) {
    return choosing ? quelt::tr("Готово") : quelt::tr("Сменить");
}

// The number is read only for the ms kind; unknown falls out of the switch to an empty RowPing,
// whose style is none.
RowPing rowPing(const EntrancePing& ping) {
    switch (ping.kind()) {
        case EntrancePing::Kind::ms:
            return {RowPing::Style::latency, latencyText(ping.value())};
        case EntrancePing::Kind::measuring:
            return {RowPing::Style::measuring, QStringLiteral("…")};
        case EntrancePing::Kind::silent:
            return {RowPing::Style::silent, quelt::tr("нет ответа")};
        case EntrancePing::Kind::unknown:
            break;
    }
    return {};
}

QList<Row> rows(const QList<quelt::ServerProfile::Entrance>& choices,
                const QMap<QString, EntrancePing>& pings, const std::optional<QString>& pinned) {
    QList<Row> list;
    list.reserve(choices.size() + 1);
    list.append(Row{QString(), quelt::tr("Авто, самый быстрый"), EntrancePing::unknown(),
                    !pinned.has_value(), true, true});
    // An entrance without a measured ping still gets its row, with the unknown ping. A pinned id
    // missing from the choices leaves every row unselected, the automatic one too, since that
    // depends on nothing being pinned.
    for (const auto& e : choices)
        list.append(Row{e.id, e.tag, pings.value(e.id, EntrancePing::unknown()),
                        pinned && *pinned == e.id, e.up, false});
    return list;
}

QString gamesNote(bool gamesOn, const std::optional<quelt::ServerProfile::Entrance>& via,
                  const QMap<QString, EntrancePing>& pings) {
    if (!gamesOn) return quelt::tr("игры идут как всё остальное");
    if (!via) return quelt::tr("по самому быстрому из игровых серверов");
    const QString through = quelt::tr("сейчас через ") + via->tag;
    const auto ping = pings.constFind(via->id);
    // Only a finished measurement is added; while the entrance is being measured, is silent or has
    // no entry, the line ends after its tag.
    if (ping != pings.constEnd() && ping->isMs())
        return through + QStringLiteral(" · ") +
               latencyText(ping->value()).replace(QLatin1Char(' '), QChar::Nbsp);
    return through;
}

SetupActions setupActions(bool hasCabinet, const quelt::ServerProfile* stored, bool isRefreshing) {
    using ForeignKind = quelt::ServerProfile::Foreign::Kind;
    // Pasted keys have no link to fetch again.
    const bool keys = stored && stored->foreign && stored->foreign->kind == ForeignKind::keys;
    // Refresh stays visible but disabled while one is running; for pasted keys it is not there at
    // all.
    return {hasCabinet, !keys, !keys && !isRefreshing, true};
}

// The trimmed copy serves the parsing only: each early return gives back the link exactly as it
// came, surrounding white space included. Scheme and host are compared without case, and a missing
// or empty url item counts as no match.
QString offeredText(const QString& link) {
    const QString text = quelt::TextKit::trimWhitespaceAndNewlines(link);
    const auto parts = quelt::UrlParts::parse(text);
    if (!parts || !parts->scheme || parts->scheme->toLower() != u"quelt" || !parts->host ||
        parts->host->toLower() != u"add")
        return link;
    const auto item = parts->firstQueryItem(u"url");
    if (!item || !item->value || item->value->isEmpty()) return link;
    return *item->value;
}

bool linkIsEmpty(const QString& link) {
    // QString::trimmed removes white space and line breaks from both ends.
    return link.trimmed().isEmpty();
}

// Blocking while an add runs keeps a second press from submitting the same link twice.
std::optional<QString> submission(const QString& link, bool adding) {
    const QString text = link.trimmed();
    if (text.isEmpty() || adding) return std::nullopt;
    return text;
}

Paste pasted(const QString& text, int start, int end, const QString& pasted) {
    if (pasted.contains(u"://")) return {pasted, int(pasted.size())};
    // The selection may come in either direction and may reach past the text, so it is ordered and
    // clamped first. Pasting "X" over "abcdef" with start 4 and end 1 gives "aXef" with the cursor
    // at 2.
    const qsizetype from = std::clamp<qsizetype>(std::min(start, end), 0, text.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(start, end), from, text.size());
    return {text.left(from) + pasted + text.mid(to), int(from + pasted.size())};
}

AddButton addButton(const QString& link, bool adding, bool replacing) {
    const QString title = adding      ? quelt::tr("Проверяю…")
                          : replacing ? quelt::tr("Заменить")
                                      : quelt::tr("Добавить");
    return {title, adding || linkIsEmpty(link)};
}

// A missing setup is tested first, so a link offered then gets the plain add screen: there is
// nothing to replace.
SetupScreen setupScreen(Kind phase, bool offered, const QString& setupLine) {
    if (phase == Kind::noSetup)
        return {true, false, quelt::tr("Добавь свою настройку"),
                quelt::tr("Вставь ссылку на настройку — ту же, что для входа в кинозал. Она есть "
                          "в кабинете и в боте.")};
    if (!offered) return {};
    const QString explanation =
        setupLine.isEmpty() ? quelt::tr("Эта ссылка заменит настройку, которая есть сейчас.")
                            : quelt::tr("Сейчас стоит «%@». Эта ссылка заменит её.", setupLine);
    return {true, true, quelt::tr("Заменить настройку?"), explanation};
}

double listHeight(double rowsHeight) {
    return std::clamp(rowsHeight, 0.0, Layout{}.listMaximum);
}

// An exact fit still counts: with the spacing of 12, a text of 200 and actions of 118 fit a width
// of 330, but actions of 119 do not.
bool setupLineFitsRow(double textWidth, double actionsWidth, double width) {
    return textWidth + Layout{}.setupLineSpacing + actionsWidth <= width;
}

double controlsSpacing(double natural, double room, int gaps) {
    const Layout layout;
    if (!(room > 0) || gaps <= 0 || natural <= room) return layout.controlsSpacing;
    // The overflow is shared among the gaps and rounded down, so the rows never end up taller than
    // the room. Content of 430 in a room of 400 with 6 gaps gives 12 - 5 = 7. At 450 it would give
    // 3, below the tightest 4, so the standard 12 is returned.
    const double spacing = std::floor(layout.controlsSpacing - (natural - room) / gaps);
    return spacing >= layout.controlsSpacingTightest ? spacing : layout.controlsSpacing;
}

double scrolledToShow(double offset, double viewHeight, double contentHeight, double top,
                      double bottom) {
    double to = offset;
    if (bottom > offset + viewHeight) to = bottom - viewHeight;
    // Runs after the bottom test so that the top wins for a part taller than the view. In a view
    // of 100 at offset 0, a part from 150 to 180 scrolls to 80; one from 150 to 290 scrolls to
    // 150.
    if (top < to || bottom - top > viewHeight) to = top;
    // The inner max keeps the upper bound at 0 when the content is shorter than the view;
    // std::clamp needs bounds in order.
    return std::clamp(to, 0.0, std::max(0.0, contentHeight - viewHeight));
}

}  // namespace vesk::ConnectionPanel
