/*
 * Finds a display name for a node and breaks entrance labels into a flag and a place name. The
 * lookup walks the entrance list in order, settles on one entrance and passes its tag to split,
 * which goes through the text grapheme by grapheme and sets flags aside with isFlag. Nothing is
 * kept between calls except the compiled patterns.
 */
#include "setup/ServerNodeName.h"

#include "base/TextKit.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace quelt::ServerNodeName {

using namespace Qt::StringLiterals;

std::optional<Label> of(QStringView node, const QList<ServerProfile::Entrance>& entrances) {
    const ServerProfile::Entrance* chosen = nullptr;
    for (const ServerProfile::Entrance& entrance : entrances) {
        if (entrance.node != node || entrance.path == ServerProfile::Entrance::Path::relay)
            continue;
        // An ordinary entrance ends the search, while a games entrance is only remembered, so list
        // order decides among equals.
        if (!isGames(entrance)) {
            chosen = &entrance;
            break;
        }
        if (!chosen) chosen = &entrance;
    }
    if (!chosen) return std::nullopt;
    Label label = split(chosen->tag);
    if (label.name.isEmpty()) return std::nullopt;
    return label;
}

Label split(QStringView label) {
    static const QRegularExpression circledNumber(u"\\s*[\\x{2460}-\\x{2473}]\\s*$"_s,
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression gamesSuffix(u"\\s*\u00B7\\s*игры\\s*$"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);

    Label result;
    QString rest;
    rest.reserve(label.size());
    if (!label.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label.data(), label.size());
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
            const QStringView character = label.sliced(start, end - start);
            start = end;
            if (!isFlag(character)) {
                rest.append(character);
            } else if (!result.flag) {
                result.flag = character.toString();
            }
        }
    }
    // The number has to go first: "Амстердам · игры ②" loses "②", which leaves "· игры" at the end
    // for the second pattern. In "Амстердам ② · игры" the number is not last, so it stays in the
    // name.
    rest.remove(circledNumber);
    rest.remove(gamesSuffix);
    result.name = TextKit::trimBlanks(rest);
    return result;
}

bool isGames(const ServerProfile::Entrance& entrance) {
    // At least one letter must stand before "hy-": "dehy-2" matches, "hy-2" and "dehy-2x" do not.
    static const QRegularExpression games(QRegularExpression::anchoredPattern(u"[a-z]+hy-\\d+"_s),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return games.match(entrance.id).hasMatch();
}

bool isFlag(QStringView character) {
    for (qsizetype i = 0; i < character.size(); ++i) {
        const QChar high = character[i];
        if (!high.isHighSurrogate() || i + 1 >= character.size() ||
            !character[i + 1].isLowSurrogate())
            continue;
        const char32_t scalar = QChar::surrogateToUcs4(high, character[i + 1]);
        if (scalar >= 0x1F1E6 && scalar <= 0x1F1FF) return true;
        ++i;
    }
    return false;
}

}  // namespace quelt::ServerNodeName
