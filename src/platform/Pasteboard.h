// The system clipboard as the setup offer needs it: a change counter and the
// plain text. The text is read only when asked, so the program looks at the
// clipboard only after it changed.
#pragma once

#include <QString>

#include <optional>

namespace vesk::platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // A number that changes whenever the clipboard's content changes; 0 until
    // the first change this process saw.
    virtual qint64 changeCount() const = 0;

    // The clipboard's plain text; nothing when it holds none.
    virtual std::optional<QString> text() = 0;
};

}  // namespace vesk::platform
