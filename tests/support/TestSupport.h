// Common includes for tests: gtest, gmock, the Qt printers, and a way to run a
// coroutine to its end from a plain test body.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QCoro/QCoroTask>

#include <clocale>

namespace quelt::test {

// Runs a task to completion, spinning a local event loop (tests only; the
// program never waits like this).
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

// Switches the C library to a Russian locale for the lifetime of the guard, so
// tests prove number reading and writing does not follow the user's locale.
class RussianLocale {
public:
    RussianLocale() {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        active_ = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace quelt::test
