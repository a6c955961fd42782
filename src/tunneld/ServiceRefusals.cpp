#include "ServiceRefusals.h"

namespace vesk::tunnel::ServiceRefusals {

using namespace Qt::StringLiterals;

QString words(Sentence sentence) {
    switch (sentence) {
        case Sentence::badRequest:
            return u"Непонятный запрос."_s;
        case Sentence::settingsNotSaved:
            return u"Настройка подключения не сохранилась."_s;
        case Sentence::notConnected:
            return u"Подключение не установлено."_s;
        case Sentence::coreSilent:
            return u"Ядро не ответило."_s;
        case Sentence::userNotAllowed:
            return u"Этому пользователю подключение не разрешено."_s;
        case Sentence::heldWithoutTable:
            // The rules hold every send that names no device, one that asks
            // not to be routed too unless it is root's; one bound to a device
            // goes by that device whatever the rules say: only the table
            // holds it.
            return u"Подключение закрыто: брандмауэр nftables не записывается. Обычный трафик "
                   u"задержан, но программы, привязанные к сетевому устройству, без него не "
                   u"удерживаются и могут выйти мимо туннеля. Проверь, что пакет nftables "
                   u"установлен (ядру нужна его поддержка) — подключение продолжится само."_s;
        case Sentence::tableNotRemoved:
            return u"Подключение выключено, но брандмауэр nftables не снимается: сеть закрыта, "
                   u"пока он не заработает. Проверь, что пакет nftables установлен."_s;
    }
    return {};
}

QString unreadableMember(const QString& member) {
    return u"Непонятный запрос: поле «%1» отсутствует или не того вида."_s.arg(member);
}

}  // namespace vesk::tunnel::ServiceRefusals
