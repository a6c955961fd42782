// A clipboard in memory for tests: each put() is one change.
#pragma once

#include "Pasteboard.h"

namespace vesk::platform {

class ScriptedPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return changes_; }
    std::optional<QString> text() override {
        ++reads_;
        return text_;
    }

    // New content (nothing: content that is not text).
    void put(std::optional<QString> text) {
        text_ = std::move(text);
        ++changes_;
    }
    int reads() const { return reads_; }

private:
    std::optional<QString> text_;
    qint64 changes_ = 0;
    int reads_ = 0;
};

}  // namespace vesk::platform
