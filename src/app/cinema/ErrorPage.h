// The page the cinema window shows in place of a cinema page that could not
// be loaded while no cinema page was on screen, with a retry link that the
// window intercepts ("vesk-retry:go").
#pragma once

#include <QString>

namespace vesk::ErrorPage {

QString html(bool offline);

}  // namespace vesk::ErrorPage
