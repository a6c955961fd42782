/*
 * Gives the display name, passing it through localized on each call.
 */
#include "base/AppBrand.h"

#include "base/Localized.h"

namespace quelt::AppBrand {

QString name() {
    return localized("Веск");
}

}  // namespace quelt::AppBrand
