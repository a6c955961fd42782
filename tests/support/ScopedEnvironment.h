// Environment variables set for the length of a scope: each one named is
// given back its value (or its absence) when the scope ends.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace quelt::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }

    void set(const char* name, const QByteArray& value) {
        save(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name) { saved_.append({QByteArray(name), qgetenv(name)}); }
    QList<QPair<QByteArray, QByteArray>> saved_;
};

}  // namespace quelt::test
