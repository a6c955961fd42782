// The page the cinema window shows in place of a cinema page that could not
// be loaded while no cinema page was on screen, with a retry link that the
// window intercepts ("vesk-retry:go").
#pragma once

#include <QString>
#include <QTime>

#include <optional>

namespace vesk::ErrorPage {

// `retried`: when the user last pressed "Повторить" and it failed again,
// in local time; the page then says so, the answer to that press.
QString html(bool offline, std::optional<QTime> retried = std::nullopt);

}  // namespace vesk::ErrorPage
