// Enumerations of the design system with raw texts. Each enum lists its cases
// and texts once in a SkyRawTexts<E> specialisation; rawValue(), fromRawValue<E>()
// and allCases<E>() come from here. QML speaks these raw texts, because QML
// enum names must start with a capital letter and the cases here do not.
#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <array>
#include <optional>
#include <string_view>

namespace quelt::design {

template <typename E>
struct SkyRawText {
    E value;
    std::string_view text;  // UTF-8
};

// Specialise with static constexpr std::array table, cases in declaration order.
template <typename E>
struct SkyRawTexts;

template <typename E>
QString rawValue(E value) {
    for (const auto& entry : SkyRawTexts<E>::table)
        if (entry.value == value) return QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size()));
    return {};
}

// Exact, case-sensitive match of the whole text; anything else is absent.
template <typename E>
std::optional<E> fromRawValue(QStringView text) {
    for (const auto& entry : SkyRawTexts<E>::table)
        if (QAnyStringView::equal(text, QUtf8StringView(entry.text.data(), qsizetype(entry.text.size()))))
            return entry.value;
    return std::nullopt;
}

template <typename E>
constexpr auto allCases() {
    constexpr auto& table = SkyRawTexts<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].value;
    return cases;
}

}  // namespace quelt::design
