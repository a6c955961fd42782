// Enumerations with raw texts: each enum lists its cases and their texts once,
// in a RawTexts<E> specialisation, and gets rawValue(), fromRawValue<E>() and
// allCases<E>() from here.
//
//   enum class Path { direct, https };
//   template <> struct quelt::RawTexts<Path> {
//       static constexpr std::array table{RawText<Path>{Path::direct, "direct"}, ...};
//   };
#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <array>
#include <optional>
#include <string_view>

namespace quelt {

template <typename E>
struct RawText {
    E value;
    std::string_view text;  // UTF-8
};

// Specialise for each enum: static constexpr std::array<RawText<E>, N> table,
// cases in declaration order.
template <typename E>
struct RawTexts;

template <typename E>
QString rawValue(E value) {
    for (const auto& entry : RawTexts<E>::table)
        if (entry.value == value)
            return QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size()));
    return {};
}

// Exact, case-sensitive match of the whole text; anything else is absent.
template <typename E>
std::optional<E> fromRawValue(QAnyStringView text) {
    for (const auto& entry : RawTexts<E>::table)
        if (QAnyStringView::equal(text,
                                  QUtf8StringView(entry.text.data(), qsizetype(entry.text.size()))))
            return entry.value;
    return std::nullopt;
}

template <typename E>
constexpr auto allCases() {
    constexpr auto& table = RawTexts<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].value;
    return cases;
}

}  // namespace quelt
