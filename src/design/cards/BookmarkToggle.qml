import QtQuick
import QueltDesign

// Follows or unfollows a title: "bookmark.fill" in gold when followed, else
// "bookmark" in the tertiary ink; the symbol bounces once on each change to
// followed (not under reduce motion). `subject` names the title for the
// spoken label "Следить: ...".
SkyIconToggle {
    kind: SkyToggleKind.Bookmark
}
