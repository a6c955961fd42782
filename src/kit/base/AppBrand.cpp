#include "AppBrand.h"

#include "Localized.h"

namespace quelt::AppBrand {

QString name() {
    return localized("Веск");
}

}  // namespace quelt::AppBrand
