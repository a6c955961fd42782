// One block of novel text: a paragraph of runs, a heading, a picture or a
// separator.
#pragma once

#include "vesk/ReadRun.h"

#include <QList>
#include <QString>

#include <variant>

namespace quelt {

class ReadBlock {
public:
    enum class Kind { p, h, img, hr };

    static ReadBlock p(QList<ReadRun> runs) { return ReadBlock(Paragraph{std::move(runs)}); }
    static ReadBlock h(QString text) { return ReadBlock(Heading{std::move(text)}); }
    static ReadBlock img(QString src) { return ReadBlock(Picture{std::move(src)}); }
    static ReadBlock hr() { return ReadBlock(Separator{}); }

    Kind kind() const { return Kind(value_.index()); }
    // The payload of the case; empty for the other cases.
    QList<ReadRun> runs() const;
    QString heading() const;
    QString src() const;

    friend bool operator==(const ReadBlock& a, const ReadBlock& b);

private:
    struct Paragraph {
        QList<ReadRun> runs;
    };
    struct Heading {
        QString text;
    };
    struct Picture {
        QString src;
    };
    struct Separator {};
    using Value = std::variant<Paragraph, Heading, Picture, Separator>;  // in the order of Kind

    explicit ReadBlock(Value value) : value_(std::move(value)) {}

    Value value_;
};

}  // namespace quelt
