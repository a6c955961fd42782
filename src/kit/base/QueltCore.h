// Identifiers the kit shares with its host applications.
#pragma once

#include <QStringView>

namespace quelt::QueltCore {

// The version of the data format shared with the host applications.
inline constexpr int dataFormatVersion = 1;
// The application group whose shared container and settings the hosts use.
inline constexpr QStringView appGroup = u"group.app.quelt.mobile";
// Kinds of the phone application's today widget and connection control.
inline constexpr QStringView todayWidgetKind = u"app.quelt.mobile.today";
inline constexpr QStringView connectionControlKind = u"app.quelt.mobile.connection";

}  // namespace quelt::QueltCore
