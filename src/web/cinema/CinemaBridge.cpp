#include "CinemaBridge.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesk {

CinemaBridge::CinemaBridge(PostHandler post, PushHandler push, QObject* parent)
    : QObject(parent), post_(std::move(post)), push_(std::move(push)) {}

void CinemaBridge::post(const QString& origin, const QJsonValue& message) {
    if (post_) post_(origin, message);
}

void CinemaBridge::push(double id, const QString& origin, const QJsonValue& message) {
    if (!push_) {
        emit answered(id, u"off"_s);
        return;
    }
    // The answer may come later; the page's promise waits for it. A second
    // answer to the same message is dropped.
    auto answeredOnce = std::make_shared<bool>(false);
    push_(origin, message,
          [self = QPointer<CinemaBridge>(this), id, answeredOnce](const QString& text) {
              if (*answeredOnce || !self) return;
              *answeredOnce = true;
              emit self->answered(id, text);
          });
}

void CinemaBridge::themeChanged() {
    if (post_) emit pageThemeChanged();
}

void CinemaBridge::detach() {
    post_ = nullptr;
    push_ = nullptr;
}

}  // namespace vesk
