#include "TunnelFailure.h"

#include "base/Localized.h"

namespace vesk {

QString TunnelFailure::errorDescription() const {
    switch (kind_) {
        case Kind::notInstalled:
            return quelt::tr("Подключение не установлено.");
    }
    return {};
}

}  // namespace vesk
