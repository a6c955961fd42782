/*
 * Turns an entrance's latency into the colour and text of its row, and joins the visible texts
 * into the spoken one, so both say the same.
 */
#include "cards/EntranceRow.h"

#include "tokens/SkyInk.h"

#include <QCoreApplication>
#include <QStringList>

namespace quelt::design::EntranceRow {

SkyColor pingColor(qint64 milliseconds) {
    if (milliseconds <= 150) return fastGreen;
    if (milliseconds <= 400) return SkyInk::gold;
    return SkyInk::warning;
}

QString pingText(const EntrancePing& ping) {
    if (ping.isSilent()) return QCoreApplication::translate("QueltDesign", "нет ответа");
    if (!ping.isMs()) return QString();
    // The table's key is the format itself; without an entry it is shown
    // with its number filled in.
    QString format = QCoreApplication::translate("QueltDesign", "%lld мс");
    // With 42 measured, "%lld мс" becomes "42 мс"; a translation must keep %lld or the number is
    // lost.
    return format.replace(QLatin1String("%lld"), QString::number(ping.milliseconds()));
}

SkyColor pingInk(const EntrancePing& ping) {
    // Tertiary covers "нет ответа" as well as the states without text.
    return ping.isMs() ? pingColor(ping.milliseconds()) : SkyInk::tertiary;
}

bool showsSubtitle(const QString& subtitle) {
    return !subtitle.isEmpty();
}

QString spokenText(const QString& title, const QString& subtitle, const EntrancePing& ping) {
    QStringList parts{title};
    if (showsSubtitle(subtitle)) parts.append(subtitle);
    // An unknown or running measurement gives an empty text and is left out, so no stray comma is
    // read.
    if (const QString latency = pingText(ping); !latency.isEmpty()) parts.append(latency);
    return parts.join(QLatin1String(", "));
}

}  // namespace quelt::design::EntranceRow
