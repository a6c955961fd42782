#include "SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vesk::platform {

SystemPasteboard::SystemPasteboard(QObject* parent) : QObject(parent) {
    // Only the clipboard proper: a selection made with the mouse is no copy.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++changes_; });
}

void SystemPasteboard::copy(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

std::optional<QString> SystemPasteboard::text() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

}  // namespace vesk::platform
