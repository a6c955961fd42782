// The cinema page's events as a test watches them: each kind in a list of
// its own, and every push answered at once with `pushAnswer`.
#pragma once

#include "wire/HelperWire.h"

#include "base/Overloaded.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUrl>

namespace vesk::test {

struct PageEvents {
    QStringList links;
    QList<bool> follows;
    QList<QRectF> buttons;
    QStringList operations;
    QStringList appLinks;
    QList<double> zooms;
    QList<QUrl> seen;
    QString pushAnswer = QStringLiteral("on");

    // Takes the events of a window (its controller, or its stand-in in the
    // tray program).
    template <typename Window>
    void watch(Window& window) {
        window.onEvent = [this, &window](const HelperWire::CinemaEvent& event) {
            std::visit(quelt::Overloaded{
                           [&](const HelperWire::ConnectionClick& m) { buttons.append(m.rect()); },
                           [&](const HelperWire::SetupLink& m) { links.append(m.link); },
                           [&](const HelperWire::FollowChanged& m) { follows.append(m.on); },
                           [&](const HelperWire::Push& m) {
                               operations.append(m.operation);
                               window.answerPush(m.id, pushAnswer);
                           },
                           [&](const HelperWire::AppLink& m) { appLinks.append(m.url.toString()); },
                           [&](const HelperWire::ZoomChosen& m) { zooms.append(m.zoom); },
                           [&](const HelperWire::PageSeen& m) { seen.append(m.url); },
                       },
                       event);
        };
    }
};

}  // namespace vesk::test
