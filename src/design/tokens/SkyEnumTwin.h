// QML reads an enumerator only when it begins with a capital, so a C++ enum
// that QML sets or reads has a registered twin that runs case for case with
// it. These turn one into the other; a number that is no case (QML can assign
// any) is none.
#pragma once

#include "tokens/SkyRawValue.h"

#include <optional>

namespace quelt::design {

template <typename Cpp, typename Twin>
constexpr std::optional<Cpp> fromTwin(Twin twin) {
    const int index = static_cast<int>(twin);
    if (index < 0 || index >= static_cast<int>(quelt::RawTexts<Cpp>::table.size()))
        return std::nullopt;
    return static_cast<Cpp>(index);
}

template <typename Twin, typename Cpp>
constexpr Twin toTwin(Cpp value) {
    return static_cast<Twin>(static_cast<int>(value));
}

}  // namespace quelt::design
