/*
 * Turns the kind of a resolve failure into the user's sentence, filling in the placeholder's tag
 * and, for three kinds, the payload.
 */
#include "ResolveFailure.h"

#include "base/Localized.h"

namespace vesk::tunnel {

QString ResolveFailure::errorDescription() const {
    using quelt::tr;
    switch (kind_) {
        case Kind::unreadableConfig:
            return tr("настройка не разобралась");
        case Kind::noTag:
            return tr("в настройке вход без имени");
        case Kind::unreadableLink:
            return tr("вход %@: ключ больше не читается", tag_);
        case Kind::transport:
            return tr("вход %1$@: ядро не знает транспорт «%2$@»", tag_, payload_);
        case Kind::security:
            return tr("вход %1$@: ядро не знает защиту «%2$@»", tag_, payload_);
        case Kind::credentials:
            return tr("вход %@: в ключе не читаются имя и пароль", tag_);
        case Kind::extra:
            return tr("вход %@: дополнительные настройки транспорта не читаются", tag_);
        case Kind::refusedExtra:
            // The payload is the whole reason here, not a name set into a sentence.
            return tr("вход %1$@: %2$@", tag_, payload_);
    }
    // Reached only by a value outside the listed kinds, as each case returns.
    return {};
}

}  // namespace vesk::tunnel
