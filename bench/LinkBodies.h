// The texts the link finder is measured on, each about 2 MiB: a
// subscription body of 5,000 mixed links with LF or CR LF line ends, English
// prose, an HTML page with ordinary web links, "v " repeated (every character
// a word start that begins a scheme's first letter), one link with a name of
// two million letters, spaces or mixed characters, and two million spaces,
// blank lines or blank lines of mixed white space with no link.
#pragma once

#include <QString>
#include <QStringList>

#include <random>

namespace bench {

inline constexpr qsizetype linkBodySize = 2 * 1024 * 1024;

// 5,000 distinct links of the four kinds with long query strings and names,
// each on a line of the same length whatever ends it.
inline QString mixedLinks(QStringView lineEnd) {
    QString body;
    body.reserve(linkBodySize + 1024);
    for (int i = 0; i < 5000; ++i) {
        const QString n = QString::number(i);
        const QString id = QStringLiteral("0f1e2d3c-aaaa-bbbb-cccc-") + n.rightJustified(12, u'0');
        QString line;
        switch (i % 4) {
            case 0:
                line = QStringLiteral("vless://") + id + QStringLiteral("@edge") + n +
                       QStringLiteral(
                           ".example.test:443?type=ws&security=tls&path=%2Fws&"
                           "sni=edge.example.test&fp=chrome#Узел ") +
                       n + QStringLiteral(" (резерв)");
                break;
            case 1:
                line = QStringLiteral("vmess://eyJ2IjoiMiIsInBzIjoi") + QString(40, u'Q') + n;
                break;
            case 2:
                line = QStringLiteral("trojan://secret") + n + QStringLiteral("@t") + n +
                       QStringLiteral(".example.test:443?sni=t.example.test#Trojan ") + n;
                break;
            default:
                line = QStringLiteral("ss://YWVzLTEyOC1nY206c2VjcmV0") + n + QStringLiteral("@s") +
                       n + QStringLiteral(".example.test:8388#SS ") + n;
                break;
        }
        // Filler keeps the body at its size; after a name it is part of it.
        const qsizetype room = linkBodySize / 5000 - line.size() - 1 - lineEnd.size();
        if (room > 0) line += (line.contains(u'#') ? u' ' : u'\t') + QString(room, u'x');
        body += line;
        body += lineEnd;
    }
    return body;
}

inline QString mixedLinks() {
    return mixedLinks(u"\n");
}

// The same links as a server on Windows or an HTTP tool writes them.
inline QString mixedLinksCRLF() {
    return mixedLinks(u"\r\n");
}

inline QString repeatedTo(const QStringList& pieces, unsigned seed, qsizetype size = linkBodySize) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString body;
    body.reserve(size + 1024);
    while (body.size() < size) body += pieces[pick(random)];
    return body;
}

inline QString prose() {
    const QStringList words =
        QStringLiteral(
            "the of and to in is was that for it with as his on be at by this had not are but from "
            "or have an they which one you were her all she there would their we him been has when "
            "who will more no if out so said what up its about into than them can only other new "
            "some could time these two may then do first any my now such like our over man me even "
            "most made after also did many before must through back years where much your way well "
            "down should because each just those people how too little state good very make world "
            "still own see men work long get here between both life being under never day same "
            "another know while last might us great old year off come since against go came right "
            "used take three. Note: see section 4, (below)! Versions vs. variants; visit soon? ")
            .split(u' ');
    QStringList pieces;
    for (const QString& word : words) pieces.append(word + u' ');
    pieces.append(QStringLiteral("\n\n"));
    return repeatedTo(pieces, 49);
}

inline QString html() {
    return repeatedTo(
        {
            QStringLiteral("<p class=\"lead\">Servers and <a href=\"https://www.example.test/"
                           "docs/setup?lang=en#vless\">setup notes</a> for every device.</p>\n"),
            QStringLiteral("<div id=\"main\" style=\"margin:0 auto;max-width:960px\">\n"),
            QStringLiteral("<img src=\"//cdn.example.test/img/logo.svg\" alt=\"Vesk\" "
                           "width=\"120\" height=\"32\">\n"),
            QStringLiteral("<script src=\"https://cdn.example.test/app.js?v=3\" defer>"
                           "</script>\n"),
            QStringLiteral("<li><a href=\"http://mirror.example.test/\">mirror</a></li>\n"),
            QStringLiteral("</div><!-- vless vmess trojan ss: see the help page -->\n"),
        },
        49);
}

inline QString vSpaces() {
    QString body;
    body.reserve(linkBodySize);
    while (body.size() < linkBodySize) body += QStringLiteral("v ");
    return body;
}

// One link whose name is the rest of the body: two million letters, then two
// million spaces before a last letter. A name is as long as its line, so
// either must cost what an ordinary body of that size does.
inline QString longName() {
    return QStringLiteral("vless://a@h.test:1#") + QString(2'000'000, u'x');
}

// A name as real ones are, two million characters long: words of letters
// and digits, Cyrillic words, punctuation, balanced brackets and emoji (each
// two or four units), most followed by a space.
inline QString mixedName() {
    const QStringList pieces{
        QStringLiteral("Frankfurt "),  QStringLiteral("Германия "), QStringLiteral("Amsterdam-2 "),
        QStringLiteral("Нидерланды "), QStringLiteral("🇩🇪 "),       QStringLiteral("🇳🇱"),
        QStringLiteral("node-12 "),    QStringLiteral("Узел "),     QStringLiteral("№42 "),
        QStringLiteral("(резерв) "),   QStringLiteral("[VLESS] "),  QStringLiteral("| "),
        QStringLiteral("— "),          QStringLiteral("2026, "),    QStringLiteral("Premium! "),
        QStringLiteral("быстрый "),    QStringLiteral("🚀 "),        QStringLiteral("«Имя» "),
        QStringLiteral("{x:1} "),      QStringLiteral("'q' "),      QStringLiteral("5.0/10 "),
    };
    return QStringLiteral("vless://a@h.test:1#") + repeatedTo(pieces, 89, 2'000'000) + u'x';
}

inline QString spacedName() {
    return QStringLiteral("vless://a@h.test:1#") + QString(2'000'000, u' ') + u'x';
}

// Nothing but white space: the whole body is trimmed away before any link
// is looked for, and that trim must cost no more than a pattern's scan.
inline QString spaces() {
    return QString(2'000'000, u' ');
}

inline QString blankLines() {
    return QString(2'000'000, u'\n');
}

// Blank lines as editors and pasted messages leave them: spaces, tabs and
// line ends of both kinds, mixed.
inline QString mixedBlankLines() {
    const QStringList pieces{
        QStringLiteral(" "),   QStringLiteral("  "),   QStringLiteral("\t"),
        QStringLiteral(" \t"), QStringLiteral("\r\n"), QStringLiteral("\n"),
    };
    return repeatedTo(pieces, 89, 2'000'000);
}

struct LinkBody {
    const char* name;
    QString (*make)();
};

inline constexpr LinkBody linkBodies[] = {
    {"mixed", mixedLinks},
    {"mixedcrlf", mixedLinksCRLF},
    {"prose", prose},
    {"html", html},
    {"vspace", vSpaces},
    {"longname", longName},
    {"mixedname", mixedName},
    {"spacedname", spacedName},
    {"spaces", spaces},
    {"blanklines", blankLines},
    {"mixedblanklines", mixedBlankLines},
};

}  // namespace bench
