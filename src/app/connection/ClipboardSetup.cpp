#include "ClipboardSetup.h"

#include <QScopeGuard>

namespace vesk {

ClipboardSetup::ClipboardSetup(platform::Pasteboard& pasteboard,
                               std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent), pasteboard_(pasteboard), defaults_(std::move(defaults)) {}

QCoro::Task<std::optional<quelt::SubscriptionLink>> ClipboardSetup::take() {
    const QVariant off = defaults_->value(QString(offKey));
    if (off.typeId() == QMetaType::Bool && off.toBool()) co_return std::nullopt;
    if (looking_) co_return std::nullopt;
    const qint64 count = pasteboard_.changeCount();
    if (seen_ && *seen_ == count) co_return std::nullopt;

    seen_ = count;
    looking_ = true;
    const auto done = qScopeGuard([this] { looking_ = false; });
    // This platform has no detection that keeps the text from the program,
    // so the text itself is read, and only after a change; the one check of
    // it is the strict clipboard rule for setup links.
    const std::optional<QString> text = pasteboard_.text();
    if (!text) co_return std::nullopt;
    co_return quelt::SubscriptionLink::fromClipboard(*text);
}

}  // namespace vesk
