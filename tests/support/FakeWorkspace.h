// A scripted workspace for tests: it records what it was asked and answers
// from its fields.
#pragma once

#include "Workspace.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace vesk::platform {

class FakeWorkspace final : public Workspace {
public:
    std::function<bool(const QUrl&)> knows = [](const QUrl&) { return false; };
    QList<QUrl> opened;
    QStringList revealed;

    bool hasApplicationFor(const QUrl& url) override { return knows(url); }
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    void reveal(const QString& path) override { revealed.append(path); }
};

}  // namespace vesk::platform
