// The programs of one installation lie in one folder, the build's as the
// bundle's: the tray program, its web helper and the tunnel service. The
// tray program finds the other two beside its own executable and nowhere
// else; the build (CMakeLists.txt) and tools/install-bundle.sh put them
// there.
#pragma once

#include <QString>

#include <optional>

namespace vesk::platform::BundledPrograms {

// The web helper's path beside this program (whether or not it is there).
QString webHelper();

// The tunnel service program beside this program, when an executable file
// is there.
std::optional<QString> tunnelService();

}  // namespace vesk::platform::BundledPrograms
