/*
 * Decides when a ready update may go in and words the alerts and the notice about it. The answer
 * of canAutoApply() is handed in as the flag that silent() and beforeConnect() weigh against a
 * Scene; neither looks at versions itself. No state is kept here, so a caller must pass in a fresh
 * scene for each decision.
 */
#include "UpdatePolicy.h"

#include <QCoreApplication>
#include <QUrl>

namespace vesk::UpdatePolicy {

namespace {
QString tr(const char* text) {
    return QCoreApplication::translate("UpdatePolicy", text);
}
}  // namespace

// Versions are compared as plain text with no order: with "1.3" applied, a ready "1.3" gives
// false, while "1.4" and even "1.2" give true.
bool canAutoApply(const std::optional<QString>& ready, const std::optional<QString>& applied) {
    if (!ready) return false;
    if (!applied) return true;
    return *applied != *ready;
}

// Idle time is not measured here: on whenIdle the caller still has to compare it with idleNeeded.
Silent silent(bool canAutoApply, const Scene& scene) {
    if (!canAutoApply || scene.cinemaOpen || scene.boosterWindow || scene.panelShown ||
        scene.connectionBusy || scene.gameInPlay)
        return Silent::no;
    // Connected, an update drops the user's tunnel for a moment: only while
    // nobody is at the keyboard. Otherwise nothing is lost.
    return scene.connected ? Silent::whenIdle : Silent::yes;
}

// Looser than silent(): a booster window that is minimised holds back a silent update but not this
// one.
bool beforeConnect(bool canAutoApply, const Scene& scene) {
    return canAutoApply && !scene.gameInPlay && !scene.boosterInView;
}

// A ready version wins over a failure, so when both are given the user gets the offer.
Alert checked(const std::optional<QString>& ready, const std::optional<QString>& failure,
              const QString& current) {
    if (ready)
        return Alert{tr("Вышел Vesk ") + *ready,
                     tr("Vesk закроется и сразу откроется новым. Всё останется как было."),
                     {tr("Обновить"), tr("Позже")}};
    if (failure)
        return Alert{tr("Обновление не проверилось"),
                     tr("Нет связи с сайтом Vesk (") + *failure + tr("). Попробую сам позже."),
                     {}};
    return Alert{tr("Это последняя версия"), u"Vesk "_qs + current, {}};
}

Alert notInstalled(const QString& downloadPage) {
    const QUrl page(downloadPage);
    // Only host and path are kept, so a port or query is dropped too; a text without a host is
    // shown whole. Slashes at the end go either way.
    QString shown =
        page.isValid() && !page.host().isEmpty() ? page.host() + page.path() : downloadPage;
    while (shown.endsWith(u'/')) shown.chop(1);
    return Alert{tr("Само не поставилось"),
                 tr("Скачай новую версию на странице ") + shown + tr(" и перенеси в «Программы»."),
                 {}};
}

QString noticeTitle() {
    return tr("Vesk обновился");
}

QString noticeBody(const QString& version) {
    return tr("Теперь версия ") + version + tr(". Всё осталось как было.");
}

}  // namespace vesk::UpdatePolicy
