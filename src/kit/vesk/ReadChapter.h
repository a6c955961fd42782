// One chapter of a reader title.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct ReadChapter {
    qint64 i = 0;  // the service's index
    QString key;
    QString v{};  // volume label
    QString n{};  // chapter number label
    QString name{};
    std::optional<QString> opens{};
    std::optional<QString> team{};  // the translating team

    QString id() const { return key; }

    friend bool operator==(const ReadChapter& a, const ReadChapter& b);
};

}  // namespace quelt
