/*
 * Builds the two fixed badAnswer failures and turns a failure's kind into the localized sentence
 * for the user, the payload filling the place of "%@".
 */
#include "core/XrayFailure.h"

#include "base/Localized.h"

namespace quelt {

XrayFailure XrayFailure::unreadable() {
    return badAnswer(QStringLiteral("настройка не разобралась"));
}

XrayFailure XrayFailure::unwritable() {
    return badAnswer(QStringLiteral("настройка не собралась обратно"));
}

QString XrayFailure::errorDescription() const {
    switch (kind_) {
        case Kind::core:
            return tr("ядро: %@", payload_);
        case Kind::badAnswer:
            return tr("непонятный ответ ядра: %@", payload_);
        case Kind::foreignInbound:
            return tr("в настройке посторонний вход «%@»", payload_);
        case Kind::noTunnelDescriptor:
            return tr("не нашли дескриптор туннеля");
    }
    // Reached only when kind_ holds none of the enumerators.
    return {};
}

}  // namespace quelt
