// The lines one log category writes while this lives (the other
// categories' lines go on where they went before).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace quelt::test {

// Qt's message handler is a plain function with no object passed to it, so the living instance is
// found through a static pointer. That allows one instance at a time, and copying is deleted for
// the same reason.
class CategoryLog {
public:
    explicit CategoryLog(QByteArray category) : category_(std::move(category)) {
        // Set before the handler goes in, so that take() finds its object from the first message
        // on.
        current() = this;
        previous_ = qInstallMessageHandler(&CategoryLog::take);
    }
    ~CategoryLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CategoryLog(const CategoryLog&) = delete;
    CategoryLog& operator=(const CategoryLog&) = delete;

    bool has(const QString& part) const {
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&](const QString& line) { return line.contains(part); });
    }
    QString all() const { return lines.join(u'\n'); }

    QStringList lines;

private:
    static CategoryLog*& current() {
        static CategoryLog* one = nullptr;
        return one;
    }
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        CategoryLog* self = current();
        // Qt may give no category, hence the null check. A matching line is kept here and still
        // passed on below.
        if (self && context.category && self->category_ == context.category)
            self->lines.append(message);
        if (self && self->previous_) self->previous_(type, context, message);
    }
    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace quelt::test
