/*
 * Builds the Russian sentences shown while the network stays closed without a running core. Each
 * function only joins fixed text with what it is given and keeps no state.
 */
#include "HeldClosed.h"

namespace vesk::tunnel::HeldClosed {

using namespace Qt::StringLiterals;

QString keptStartRefused(const PrepareFailure& refusal) {
    // The clause follows a dash and a full stop is added after it, so it must read as the end of a
    // sentence.
    return u"Сеть закрыта: эта версия службы не принимает сохранённое подключение — "_s +
           refusal.clause() +
           u". Подключись заново: выключи и снова включи подключение (или выключи «Включать "
           u"автоматически», чтобы открыть сеть)."_s;
}

// Nothing is added after `why`, so it has to bring its own closing punctuation.
QString restartFailed(const QString& why) {
    return u"Сеть закрыта: подключение перезапускалось и не запустилось снова. "_s + why +
           u" Чтобы открыть сеть без подключения, выключи его."_s;
}

QString coreRetrying(TunnelEnding::Cause why, int attempt) {
    // The device is made anew with the core: nothing of Xray to blame.
    if (why == TunnelEnding::Cause::deviceLost)
        return u"Устройство туннеля выключили или удалили. Сеть закрыта, пока туннель не "
               u"заработает; поднимаю его снова (попытка "_s +
               QString::number(attempt) + u")."_s;
    QString first;
    // deviceLost has returned above, so the default serves the remaining causes with the plain
    // "stopped" wording. An attempt of 2 ends the sentence in "(попытка 2)".
    switch (why) {
        case TunnelEnding::Cause::coreSilent:
            first = u"Ядро подключения не запустилось вовремя"_s;
            break;
        case TunnelEnding::Cause::coreFailed:
            first =
                u"Ядро подключения останавливается при запуске: возможно, эта версия Xray не "
                u"понимает настройку"_s;
            break;
        default:
            first = u"Ядро подключения остановилось"_s;
            break;
    }
    return first + u". Сеть закрыта, пока оно не заработает; запускаю его снова (попытка "_s +
           QString::number(attempt) +
           u"). Если не помогает — обнови Xray или выключи подключение."_s;
}

}  // namespace vesk::tunnel::HeldClosed
