/*
 * Reads subtitle text into timed cues and finds the text for a playback time. fromParsing evens
 * out the line ends, splits the text at blank lines, and takes the times through seconds and the
 * text through clean; a block without a usable cue is dropped. The cues go through the sorting
 * constructor, and textAt relies on that order for its binary search, so code that changes `cues`
 * directly has to keep them sorted by start.
 */
#include "vesk/WebVTT.h"

#include "base/TextKit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

// NaN sorts last, so the order stays a strict weak one whatever is given.
bool startsBefore(const WebVTT::Cue& a, const WebVTT::Cue& b) {
    if (std::isnan(a.start)) return false;
    if (std::isnan(b.start)) return true;
    return a.start < b.start;
}

// One piece of a timestamp: a C-locale decimal number with at most one
// leading "+", nothing before or after it, and finite.
std::optional<double> piece(QStringView text) {
    // from_chars does not take a leading "+", so it is removed here; the second sign test keeps
    // "+-5" from reading as -5.
    if (text.startsWith(u'+')) {
        text = text.mid(1);
        if (text.startsWith(u'-') || text.startsWith(u'+')) return std::nullopt;
    }
    const QByteArray bytes = text.toUtf8();
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    // from_chars stops at the first character it cannot use and also accepts "inf" and "nan",
    // hence the tests of the end and of finiteness.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Everything from each `open` up to the next `close` is cut; an `open`
// without a later `close` cuts nothing, and neither does any `open` after
// it. One pass, whatever the text.
QString cutSpans(QStringView text, QStringView open, QChar close) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(open, i);
        if (start < 0) break;
        const qsizetype stop = text.indexOf(close, start + open.size());
        if (stop < 0) break;
        out += text.mid(i, start - i);
        i = stop + 1;
    }
    out += text.mid(i);
    return out;
}

}  // namespace

WebVTT::WebVTT(QList<Cue> given) : cues(std::move(given)) {
    std::stable_sort(cues.begin(), cues.end(), startsBefore);
}

WebVTT WebVTT::fromParsing(QStringView input) {
    QString text = input.toString();
    // Pairs go first: replacing each "\r" first would turn "\r\n" into a blank line and split cues
    // apart.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');

    QList<Cue> kept;
    for (const QStringView block : QStringView(text).split(u"\n\n")) {
        const QList<QStringView> lines = block.split(u'\n');
        qsizetype timing = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(u"-->")) {
                timing = i;
                break;
            }
        if (timing < 0) continue;

        const QList<QStringView> parts = lines[timing].split(u"-->");
        if (parts.size() != 2) continue;
        const auto start = seconds(parts[0]);
        if (!start) continue;
        // Trimming first keeps the blank after the arrow from ending the time. What follows the
        // next space is cue settings, so "00:04.000 align:start" gives 4 seconds.
        const QString rest = TextKit::trimBlanks(parts[1]);
        const qsizetype space = rest.indexOf(u' ');
        const auto end = seconds(space < 0 ? QStringView(rest) : QStringView(rest).left(space));
        if (!end) continue;

        QStringList shown;
        for (qsizetype i = timing + 1; i < lines.size(); ++i) {
            QString line = clean(lines[i]);
            if (!line.isEmpty()) shown.append(std::move(line));
        }
        QString joined = shown.join(u'\n');
        if (joined.isEmpty() || !(*start < *end)) continue;
        kept.append(Cue{*start, *end, std::move(joined)});
    }
    return WebVTT(std::move(kept));
}

std::optional<QString> WebVTT::textAt(double t) const {
    const auto after = std::upper_bound(
        cues.begin(), cues.end(), t, [](double time, const Cue& cue) { return time < cue.start; });
    const qsizetype n = after - cues.begin();
    QStringList shown;
    // Walking back and prepending restores the start order. The end is exclusive, so of two cues
    // that meet at `t` only the later one shows.
    for (qsizetype i = n - 1; i >= 0 && i >= n - 8; --i)
        if (cues[i].start <= t && t < cues[i].end) shown.prepend(cues[i].text);
    if (shown.isEmpty()) return std::nullopt;
    return shown.join(u'\n');
}

std::optional<double> WebVTT::seconds(QStringView timestamp) {
    QString text = TextKit::trimBlanks(timestamp);
    text.replace(u',', u'.');
    const QList<QStringView> pieces = QStringView(text).split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
    double total = 0;
    for (const QStringView p : pieces) {
        const auto value = piece(p);
        if (!value) return std::nullopt;
        // "01:02:03,5" adds up as 1, then 62, then 3723.5.
        total = total * 60 + *value;
    }
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

QString WebVTT::clean(QStringView line) {
    // Tags are cut before entities are decoded, so an escaped "&lt;" is shown and cannot open a
    // tag.
    QString text = cutSpans(line, u"<", u'>');
    text = cutSpans(text, u"{\\", u'}');
    text.replace(u"&amp;"_s, u"&"_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&nbsp;"_s, u" "_s);
    return TextKit::trimBlanks(text);
}

}  // namespace quelt
