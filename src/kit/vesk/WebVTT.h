// A lenient reader of WebVTT subtitle text: cue timings and cue text, with
// everything else of the format (header, identifiers, notes, styles, cue
// settings) ignored. Cues are kept sorted by start; equal starts keep their
// order of arrival.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt {

struct WebVTT {
    struct Cue {
        double start = 0;  // seconds
        double end = 0;    // seconds
        QString text;      // the cleaned lines joined by "\n"

        bool operator==(const Cue&) const = default;
    };

    QList<Cue> cues;

    WebVTT() = default;
    // The cues after a stable sort by start.
    explicit WebVTT(QList<Cue> cues);
    // Never fails: an unusable text gives no cues. Only cues with finite
    // times, a start before the end and some text are kept.
    static WebVTT fromParsing(QStringView text);

    bool operator==(const WebVTT&) const = default;

    // The texts of the cues on screen at `seconds`, earlier cues first. Only
    // the 8 cues that start last at or before that time are looked at, so a
    // long cue that started earlier than those is not shown.
    std::optional<QString> textAt(double seconds) const;

    // "hh:mm:ss.fff" or "mm:ss,fff" in seconds; a bare number, four pieces or
    // a piece that is not wholly a finite number give nothing.
    static std::optional<double> seconds(QStringView timestamp);
    // One cue text line without tags, "{\...}" blocks and the four entities.
    static QString clean(QStringView line);
};

}  // namespace quelt
