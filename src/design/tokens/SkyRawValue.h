// The design system's enumerations use the shared raw-text machinery; these
// declarations let rawValue(), fromRawValue<E>() and allCases<E>() be called
// unqualified (and found by argument-dependent lookup) on design enums.
#pragma once

#include "RawValue.h"

namespace quelt::design {

using quelt::allCases;
using quelt::fromRawValue;
using quelt::rawValue;

}  // namespace quelt::design
