// The product's display name.
#pragma once

#include <QString>

namespace quelt::AppBrand {

// "Веск", or its translation.
QString name();

}  // namespace quelt::AppBrand
