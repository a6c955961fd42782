/*
 * Turns the cause of a refused start or an ended tunnel into an error code for the wire and a
 * Russian sentence for the user. Both are worked out from cause_ alone, in two separate switches,
 * so a new cause needs a place in each. The header's refusal() joins the two, and TunnelService
 * also uses words() by itself as the reason in its status.
 */
#include "TunnelEnding.h"

namespace vesk::tunnel {

using namespace Qt::StringLiterals;
using quelt::TunnelWire::ErrorCode;

// Several causes share one code: routesRefused and deviceUnopened both give tunnelRefused, and the
// sentence from words() is what tells them apart.
ErrorCode TunnelEnding::code() const {
    switch (cause_) {
        case Cause::coreMissing:
            return ErrorCode::noCore;
        case Cause::interfaceBusy:
            return ErrorCode::interfaceBusy;
        case Cause::noFirewall:
            return ErrorCode::noFirewall;
        case Cause::routesRefused:
        case Cause::deviceUnopened:
            return ErrorCode::tunnelRefused;
        // These four leave the switch and get coreEnded below. There is no default label, so a
        // compiler that warns of unhandled enumerators can point here when a cause is added.
        case Cause::coreSilent:
        case Cause::coreFailed:
        case Cause::coreStopped:
        case Cause::deviceLost:
            break;
    }
    return ErrorCode::coreEnded;
}

QString TunnelEnding::words() const {
    switch (cause_) {
        case Cause::coreMissing:
            return u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s;
        case Cause::interfaceBusy:
            return u"Имя туннеля занято другой программой."_s;
        case Cause::noFirewall:
            return u"Подключение не запущено: без брандмауэра nftables трафик мог бы пойти мимо "
                   u"туннеля. Установи пакет nftables (ядру нужна его поддержка) и попробуй ещё "
                   u"раз."_s;
        case Cause::routesRefused:
            return u"Подключение не запущено: система не приняла маршруты туннеля. Попробуй ещё "
                   u"раз, а если не выйдет — перезагрузи компьютер."_s;
        case Cause::deviceUnopened:
            return u"Подключение не запущено: устройство туннеля не открылось. Проверь, что в "
                   u"системе есть /dev/net/tun, и попробуй ещё раз."_s;
        case Cause::coreSilent:
            return u"Ядро подключения не запустилось вовремя. Попробуй ещё раз."_s;
        case Cause::coreFailed:
            return u"Ядро подключения остановилось при запуске: возможно, эта версия Xray не "
                   u"понимает настройку. Обнови Xray и попробуй ещё раз."_s;
        case Cause::deviceLost:
            return u"Подключение прервано: устройство туннеля выключили или удалили, и "
                   u"трафик через него не шёл. Включи подключение снова."_s;
        // Takes the closing sentence, which a cause without its own case would get too.
        case Cause::coreStopped:
            break;
    }
    return u"Ядро подключения остановилось. Включи подключение снова."_s;
}

}  // namespace vesk::tunnel
