// Makes a paper row's look: inputs its title (a key of the design's texts) or
// its verbatim title, whether it is the first row and the display's scale;
// reads the text size from the environment.
//
// `verbatimTitle` is optional: set, even to "", it is shown as it stands;
// unset (or reset with `undefined`) the looked-up `title` is shown.
#pragma once

#include "cards/PaperRowLook.h"
#include "environment/SkyLookSource.h"

#include <optional>

namespace quelt::design {

class PaperRowLookSource : public quelt::design::SkyLookSource,
                           public SkyLookOf<PaperRowLookSource, PaperRowLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER title_ NOTIFY inputsChanged)
    Q_PROPERTY(QString verbatimTitle READ verbatimTitle WRITE setVerbatimTitle RESET
                   resetVerbatimTitle NOTIFY inputsChanged)
    Q_PROPERTY(bool isFirst MEMBER isFirst_ NOTIFY inputsChanged)
    Q_PROPERTY(double scale MEMBER scale_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::PaperRowLook look READ look NOTIFY lookChanged)

public:
    explicit PaperRowLookSource(QObject* parent = nullptr);

    QString verbatimTitle() const { return verbatimTitle_.value_or(QString()); }
    void setVerbatimTitle(const QString& value);
    void resetVerbatimTitle();

protected:
    void update() override;

private:
    QString title_;
    std::optional<QString> verbatimTitle_;
    bool isFirst_ = false;
    double scale_ = 1;
};

}  // namespace quelt::design
