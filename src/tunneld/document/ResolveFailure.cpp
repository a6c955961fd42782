/*
 * Turns a failure's kind, entrance name and payload into the sentence the user reads. Only the
 * payload of a refused outbound goes through PrepareFailure::sentence, since it closes the text
 * and may lack a full stop; the other texts bring their own.
 */
#include "ResolveFailure.h"

#include "PrepareFailure.h"

#include "base/Localized.h"

namespace vesk::tunnel {

QString ResolveFailure::errorDescription() const {
    using quelt::tr;
    switch (kind_) {
        case Kind::unreadableConfig:
            return tr("Настройка не разобралась.");
        case Kind::noTag:
            return tr("В настройке вход без имени.");
        case Kind::unreadableLink:
            if (name_.isEmpty()) return tr("Ключ одного из входов больше не читается.");
            return tr("Вход «%@»: ключ больше не читается.", name_);
        case Kind::transport:
            return tr("Вход «%1$@»: ядро не знает транспорт «%2$@».", name_, payload_);
        case Kind::security:
            return tr("Вход «%1$@»: ядро не знает защиту «%2$@».", name_, payload_);
        case Kind::credentials:
            return tr("Вход «%@»: в ключе не читаются имя и пароль.", name_);
        case Kind::extra:
            return tr("Вход «%@»: дополнительные настройки транспорта не читаются.", name_);
        case Kind::refusedExtra:
            return PrepareFailure::sentence(tr("Вход «%1$@»: %2$@", name_, payload_));
    }
    // Reached only if kind_ holds a value outside the enumeration, as every enumerator returns
    // above.
    return {};
}

}  // namespace vesk::tunnel
