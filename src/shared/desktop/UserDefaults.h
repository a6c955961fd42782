// The application's own settings store: one JSON-backed QSettings file in the
// application's data folder, so stored values read back with their types.
#pragma once

class QSettings;

namespace vesk::UserDefaults {

// The store, made on first use on the GUI thread and kept for the process.
QSettings& store();

}  // namespace vesk::UserDefaults
