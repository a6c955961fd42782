/*
 * Reads a title's Shikimori number out of its link, tells series from single works by kind, and
 * builds the relative request paths of its screenshots and poster.
 */
#include "vesk/VeskTitleDetail.h"

#include "base/Numbers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quelt {

qint64 VeskTitleDetail::shikimoriID() const {
    if (kind != u"anime"_s) return 0;
    // Letters before the digits are skipped, so a page ending in "/animes/z5114" gives 5114.
    static const QRegularExpression catalogue(uR"(shikimori\.[a-z]+/animes/[a-z]*([0-9]+))"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = catalogue.match(url);
    if (!match.hasMatch()) return 0;
    return Numbers::parseInt64(match.capturedView(1)).value_or(0);
}

bool VeskTitleDetail::isSeries() const {
    return kind != u"movie"_s && kind != u"game"_s;
}

QString VeskTitleDetail::shotPath(qint64 shot, qint64 width) const {
    return u"/api/shot/"_s + Numbers::integer(id) + u'/' + Numbers::integer(shot) + u"?w="_s +
           Numbers::integer(width);
}

QString VeskTitleDetail::posterPath(qint64 id, qint64 version, qint64 width) {
    QString path = u"/api/img/"_s + Numbers::integer(id) + u"?w="_s + Numbers::integer(width);
    // A version below 1, the default 0 included, sends no "v" at all.
    if (version >= 1) path += u"&v="_s + Numbers::integer(version);
    return path + u"&p=2"_s;
}

}  // namespace quelt
