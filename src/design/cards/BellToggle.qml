import QtQuick
import QueltDesign

// Switches a title's release reminder on or off: "bell.fill" in gold when on,
// else the struck-through "bell.slash" in the tertiary ink. `subject` names
// the title for the spoken label "Напоминать: ...".
SkyIconToggle {
    kind: SkyToggleKind.Bell
}
