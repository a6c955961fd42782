/*
 * Gathers the cards' constants and plain functions into values QML can read, turning colours into
 * QColor and seconds into milliseconds on the way. It keeps no state, so a button's new look comes
 * only from a new call with the new flags.
 */
#include "cards/SkyCardLooks.h"

#include "cards/EntranceRow.h"
#include "cards/PaperCard.h"
#include "cards/ServerNoteCard.h"
#include "cards/SkyButtonStyles.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyMotionTokens.h"

namespace quelt::design {

// Read through a CONSTANT property, which has no change signal, so these values must stay the same
// while QML runs.
ServerNoteCardLook SkyCardLooks::noteCard() {
    ServerNoteCardLook made;
    made.spacing = ServerNoteCard::spacing;
    made.horizontalPadding = ServerNoteCard::horizontalPadding;
    made.verticalPadding = ServerNoteCard::verticalPadding;
    made.cornerRadius = ServerNoteCard::cornerRadius;
    return made;
}

double SkyCardLooks::paperCardRadius() {
    return PaperCard::cornerRadius;
}

SkyButtonStyleLook SkyCardLooks::sunButton(bool isPressed, bool isEnabled) const {
    using namespace SkyButtonStyles;
    const SunLook look = sun(isPressed, isEnabled);
    SkyButtonStyleLook made;
    made.height = sunHeight;
    made.ink = SkyInk::onGold.toQColor();
    // Pressing thins the gold alone, while look.opacity goes out separately: pressed and disabled,
    // the fill carries 0.85 and the button 0.5.
    made.fill = SkyInk::gold.withOpacity(look.fillOpacity).toQColor();
    made.border = SkyColor::clear().toQColor();
    made.shadow = sunShadow.toQColor();
    made.shadowRadius = sunShadowRadius;
    made.shadowY = sunShadowY;
    made.scale = look.scale;
    made.opacity = look.opacity;
    made.material = false;
    made.pressDuration = SkyMotionTokens::ms(pressSeconds);
    return made;
}

SkyButtonStyleLook SkyCardLooks::softButton(bool isPressed, bool isEnabled) const {
    using namespace SkyButtonStyles;
    // The scale and the shadow's radius and offset keep their defaults: this style answers a press
    // by opacity alone, and its shadow is clear.
    SkyButtonStyleLook made;
    made.height = softHeight;
    made.ink = SkyInk::primary.toQColor();
    made.fill = softFill.toQColor();
    made.border = softBorder.toQColor();
    made.borderWidth = softBorderWidth;
    made.shadow = SkyColor::clear().toQColor();
    made.opacity = softOpacity(isPressed, isEnabled);
    made.material = true;
    made.pressDuration = SkyMotionTokens::ms(pressSeconds);
    return made;
}

QString SkyCardLooks::noteHeadline(const QString& note) const {
    // Splits the note anew, as noteText() does, so the two parts match only when both calls get
    // the same note.
    return ServerNoteCard::split(note).headline;
}

QString SkyCardLooks::noteText(const QString& note) const {
    // A note with no text gives an empty string, so QML cannot tell a missing text from an empty
    // one.
    return ServerNoteCard::split(note).text.value_or(QString());
}

QString SkyCardLooks::entranceSpoken(const QString& title, const QString& subtitle,
                                     const EntrancePing& ping) const {
    return EntranceRow::spokenText(title, subtitle, ping);
}

}  // namespace quelt::design
