/*
 * Builds a paper row's look from its title, position, display scale and text size, and publishes
 * it whole. Changes to the verbatim title are announced through inputsChanged. The ordinary title
 * is a key in the "QueltDesign" translation context, and translate() returns the key itself when
 * it finds no translation.
 */
#include "cards/PaperRowLookSource.h"

#include <QCoreApplication>
#include <limits>
#include "cards/PaperCard.h"
#include "tokens/SkyLines.h"
#include "tokens/SkyTextStyle.h"

namespace quelt::design {

PaperRowLookSource::PaperRowLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void PaperRowLookSource::setVerbatimTitle(const QString& value) {
    // An unset optional differs from every string, so setting "" on an unset title still counts as
    // a change.
    if (verbatimTitle_ == value) return;
    verbatimTitle_ = value;
    emit inputsChanged();
}

void PaperRowLookSource::resetVerbatimTitle() {
    // Tests whether a title is set, not whether it has text: a set "" is reset and announced too.
    if (!verbatimTitle_) return;
    verbatimTitle_.reset();
    emit inputsChanged();
}

void PaperRowLookSource::update() {
    const DynamicTypeSize size = typeSize();
    PaperRowLook next;
    // A verbatim title wins also when it is empty: it never falls back.
    next.shownTitle = verbatimTitle_
                          ? *verbatimTitle_
                          : QCoreApplication::translate("QueltDesign", title_.toUtf8().constData());
    next.titleSize = SkyTextStyles::size(SkyTextStyle::subheadline, size);
    next.valueSize = SkyTextStyles::size(SkyTextStyle::subheadline, size);
    next.titleLines =
        SkyLines{PaperCard::titleLines}.lineLimit(size).value_or(std::numeric_limits<int>::max());
    next.isColumn = PaperCard::isColumn(size);
    next.lineGap = PaperCard::lineGap(size);
    next.columnSpacing = PaperCard::columnSpacing;
    next.hairline = PaperCard::hairline(isFirst_, scale_);
    next.padding = PaperCard::rowPadding;
    publish(std::move(next));
}

}  // namespace quelt::design
