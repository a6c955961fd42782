/*
 * Reduces chosen group ids and typed sites to one list of domain names without repeats. domains()
 * walks the catalogue first, then runs each typed text through normalize() and drops those that
 * give nothing. normalize() cuts a URL down to its host, turns non-ASCII text into its ASCII form
 * and only then checks the labels, so the character tests need to know ASCII alone. The catalogue
 * is built on first use and only read afterwards; nothing else is kept between calls.
 */
#include "core/BypassSites.h"

#include "base/Punycode.h"
#include "base/TextKit.h"

#include <QSet>

namespace quelt::BypassSites {

using namespace Qt::Literals::StringLiterals;

namespace {

QList<Group> makeGroups() {
    return {
        {u"banks"_s,
         {u"sberbank.ru"_s,      u"sber.ru"_s,      u"vtb.ru"_s,         u"tbank.ru"_s,
          u"tinkoff.ru"_s,       u"alfabank.ru"_s,  u"gazprombank.ru"_s, u"raiffeisen.ru"_s,
          u"rshb.ru"_s,          u"psbank.ru"_s,    u"open.ru"_s,        u"sovcombank.ru"_s,
          u"halvacard.ru"_s,     u"mkb.ru"_s,       u"rosbank.ru"_s,     u"pochtabank.ru"_s,
          u"uralsib.ru"_s,       u"akbars.ru"_s,    u"domrfbank.ru"_s,   u"homecredit.ru"_s,
          u"mtsbank.ru"_s,       u"rencredit.ru"_s, u"otpbank.ru"_s,     u"bspb.ru"_s,
          u"unicreditbank.ru"_s, u"nspk.ru"_s,      u"mironline.ru"_s,   u"yoomoney.ru"_s,
          u"qiwi.com"_s}},
        {u"gov"_s,
         {u"gosuslugi.ru"_s, u"government.ru"_s, u"mos.ru"_s, u"nalog.ru"_s, u"emias.info"_s,
          u"gibdd.ru"_s, u"mvd.ru"_s, u"cbr.ru"_s, u"pochta.ru"_s, u"rzd.ru"_s}},
        {u"shops"_s,
         {u"wildberries.ru"_s, u"wb.ru"_s,          u"wbstatic.net"_s,   u"wbbasket.ru"_s,
          u"ozon.ru"_s,        u"ozone.ru"_s,       u"lamoda.ru"_s,      u"lmcdn.ru"_s,
          u"dns-shop.ru"_s,    u"mvideo.ru"_s,      u"eldorado.ru"_s,    u"citilink.ru"_s,
          u"perekrestok.ru"_s, u"vprok.ru"_s,       u"magnit.ru"_s,      u"lenta.com"_s,
          u"auchan.ru"_s,      u"vkusvill.ru"_s,    u"goldapple.ru"_s,   u"letu.ru"_s,
          u"detmir.ru"_s,      u"sportmaster.ru"_s, u"leroymerlin.ru"_s, u"megamarket.ru"_s,
          u"avito.ru"_s,       u"avito.st"_s,       u"youla.ru"_s}},
        {u"vkya"_s,
         {u"vk.com"_s,          u"vk.ru"_s,       u"vk.me"_s,        u"vkontakte.ru"_s,
          u"vkuser.net"_s,      u"userapi.com"_s, u"vk-cdn.net"_s,   u"vkuseraudio.net"_s,
          u"vkuservideo.net"_s, u"vkvideo.ru"_s,  u"ok.ru"_s,        u"mycdn.me"_s,
          u"mail.ru"_s,         u"imgsmail.ru"_s, u"icq.com"_s,      u"tamtam.chat"_s,
          u"dzen.ru"_s,         u"rutube.ru"_s,   u"yandex.ru"_s,    u"yandex.net"_s,
          u"yastatic.net"_s,    u"ya.ru"_s,       u"kinopoisk.ru"_s, u"odnoklassniki.ru"_s}},
    };
}

// Code points, a surrogate pair counting once.
qsizetype codePoints(QStringView text) {
    // Starts from the UTF-16 units and takes one off for each high-low pair: "a" and one emoji are
    // 3 units and give 2. A lone surrogate still counts as one.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) --count;
    return count;
}

bool hasNonAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() > 127) return true;
    return false;
}

// The DNS limit for a whole name written as text. normalize() applies it twice, to code points
// before the encoding and to characters after it.
constexpr qsizetype longestName = 253;

bool isLabelCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
}

bool isValidLabel(QStringView label) {
    // The empty test must come first, since front() and back() need a character. An empty label
    // arises from two dots in a row, as in "a..b"; 63 is the DNS limit for one label.
    if (label.isEmpty() || label.size() > 63) return false;
    if (label.front() == u'-' || label.back() == u'-') return false;
    for (const QChar c : label)
        if (!isLabelCharacter(c)) return false;
    return true;
}

bool hasLetter(QStringView label) {
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
    }
    return false;
}

}  // namespace

// The static is initialised once, even when threads race for the first call, so the returned
// reference stays usable for later calls.
const QList<Group>& groups() {
    static const QList<Group> catalogue = makeGroups();
    return catalogue;
}

std::optional<QString> normalize(QStringView typed) {
    QString text = TextKit::trimWhitespaceAndNewlines(typed).toLower();

    if (const qsizetype scheme = text.indexOf(u"://"); scheme >= 0) text.remove(0, scheme + 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            text.truncate(i);
            break;
        }
    }
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) text.remove(0, at + 1);
    if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) text.truncate(colon);

    qsizetype begin = 0;
    // Takes off leading "*." and "." in any mixture. begin moves only over characters just
    // matched, so it never passes the end and sliced() stays valid.
    for (;;) {
        if (QStringView(text).sliced(begin).startsWith(u"*."))
            begin += 2;
        else if (QStringView(text).sliced(begin).startsWith(u'.'))
            begin += 1;
        else
            break;
    }
    text.remove(0, begin);
    while (text.endsWith(u'.')) text.chop(1);
    if (text.startsWith(u"www.")) text.remove(0, 4);

    // The ASCII form is never shorter than the text has code points, so a
    // text of more than a whole name's length is refused before the
    // encoding, whose cost grows with the square of a label's length.
    if (codePoints(text) > longestName) return std::nullopt;
    // ASCII text skips the encoder, so a label typed in its "xn--" form is kept as it is.
    if (hasNonAscii(text)) {
        std::optional<QString> ascii = Punycode::domain(text);
        if (!ascii) return std::nullopt;
        text = std::move(*ascii);
    }

    // Checked again because the encoding lengthens a label: a text within the limit in code points
    // may exceed it in ASCII.
    if (text.size() > longestName) return std::nullopt;
    qsizetype labels = 0;
    QStringView last;
    for (const QStringView label : QStringView(text).tokenize(u'.')) {
        if (!isValidLabel(label)) return std::nullopt;
        ++labels;
        last = label;
    }
    if (labels < 2 || !hasLetter(last)) return std::nullopt;
    return text;
}

// The order of the chosen ids and repeats among them do not matter, and an id outside the
// catalogue is ignored. The result is not limited in length here.
QStringList domains(const QStringList& chosen, const QStringList& custom) {
    QStringList out;
    QSet<QString> taken;
    // The set answers whether a name was seen, the list keeps the order. Only equal names merge:
    // "a.example.com" is still added beside "example.com".
    const auto take = [&](const QString& name) {
        if (taken.contains(name)) return;
        taken.insert(name);
        out.append(name);
    };
    for (const Group& group : groups()) {
        if (!chosen.contains(group.id)) continue;
        for (const QString& name : group.domains) take(name);
    }
    for (const QString& typed : custom)
        if (const std::optional<QString> name = normalize(typed)) take(*name);
    return out;
}

}  // namespace quelt::BypassSites
