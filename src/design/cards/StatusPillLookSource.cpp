/*
 * Turns a pill's tone, word and text size into a finished look. The setters keep an unset verbatim
 * word apart from an empty one, update() passes the current inputs to make(), and the result is
 * published whole.
 */
#include "cards/StatusPillLookSource.h"

#include "controls/SkyFace.h"

namespace quelt::design {

StatusPillLookSource::StatusPillLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void StatusPillLookSource::setVerbatim(const QString& value) {
    // An unset word equals no string, so setting "" on it goes through and replaces the looked-up
    // text.
    if (verbatim_ == value) return;
    verbatim_ = value;
    emit inputsChanged();
}

void StatusPillLookSource::resetVerbatim() {
    if (!verbatim_) return;
    verbatim_.reset();
    emit inputsChanged();
}

// Static and reads nothing from the environment, so a look can be made without a source object;
// the caller supplies the text size.
StatusPillLook StatusPillLookSource::make(StatusPillTone::Tone tone, const QString& text,
                                          const std::optional<QString>& verbatim,
                                          DynamicTypeSize size) {
    using namespace StatusPill;
    const Colors shown = colors(tone);
    StatusPillLook look;
    look.background = shown.background.toQColor();
    look.foreground = shown.foreground.toQColor();
    look.word = word(text, verbatim);
    look.wordSize = wordSize(size);
    look.tracking = tracking;
    // Uses the wordSize set above, so that assignment must come first.
    look.font = SkyFaces::qFont(
        {look.wordSize, 600, SkyScaledFont::Design::standard, false, tracking, false});
    look.dotSize = dotSize;
    look.spacing = spacing;
    look.horizontalPadding = horizontalPadding;
    look.verticalPadding = verticalPadding;
    look.minimumHeight = minimumHeight;
    return look;
}

void StatusPillLookSource::update() {
    StatusPillLook next = make(tone_, text_, verbatim_, typeSize());
    publish(std::move(next));
}

}  // namespace quelt::design
