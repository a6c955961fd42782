/*
 * Turns the text of a desktop entry into its fields, and its command line into separate words.
 * Reading a file checks that it is regular and within the size limit, then hands its bytes to the
 * parser, which undoes the string escapes of each value. Splitting is a second, separate pass over
 * the stored command line, with its own quoting and escapes, so it expects text that has been
 * unescaped exactly once. Failure at any stage comes back as an empty optional.
 */
#include "DesktopEntry.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vesk::platform {

namespace {

// The string escapes of a desktop-entry value: \s, \n, \t, \r and \\; any
// other backslash stays as it is (the command line has its own escapes).
QString unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[i + 1];
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'\\')
            out += u'\\';
        else {
            // Only the backslash is consumed, so the next character gets its own turn. An Exec
            // value holding \\$ becomes \$ here, and splitExec() then reads that as a plain $
            // inside quotes.
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text, const QString& language) {
    const QString all = QString::fromUtf8(text);
    DesktopEntry entry;
    bool inGroup = false;
    bool seenGroup = false;
    bool localName = false;
    const QString localKey = language.isEmpty() ? QString() : u"Name["_s + language + u']';
    for (QStringView line : QStringView(all).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[')) {
            // Only the first "[Desktop Entry]" group counts; actions and
            // later groups are not read.
            if (seenGroup && inGroup) break;
            // Groups ahead of the wanted one are skipped; once inside it, the next header ends the
            // loop, so a repeated group cannot overwrite fields.
            inGroup = trimmed == u"[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QStringView key = line.first(eq).trimmed();
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives.
        const QString value = unescape(line.sliced(eq + 1).trimmed());
        if (key == u"Type")
            entry.type = value;
        else if (key == u"Name" && !localName)
            entry.name = value;
        else if (!localKey.isEmpty() && key == localKey) {
            // The localised name wins in either order: it replaces a plain name already read, and
            // the flag keeps a later plain one out.
            entry.name = value;
            localName = true;
        } else if (key == u"Icon")
            entry.icon = value;
        else if (key == u"Exec")
            entry.exec = value;
        else if (key == u"Path")
            entry.path = value;
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
    }
    if (!seenGroup) return std::nullopt;
    return entry;
}

bool DesktopEntry::isEntryPath(const QString& path) {
    return path.endsWith(u".desktop"_s, Qt::CaseInsensitive);
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& file, const QString& language) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > sizeLimit) return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte over the limit exposes a file that grew after the size check, instead of
    // parsing a cut copy.
    const QByteArray bytes = f.read(sizeLimit + 1);
    if (bytes.size() > sizeLimit) return std::nullopt;
    return parse(bytes, language);
}

std::optional<QStringList> DesktopEntry::splitExec(const QString& exec) {
    static constexpr QStringView fieldCodes = u"fFuUdDnNickvm";
    QStringList out;
    QString current;
    // Tracks whether a word has begun, apart from its text, so that "" yields an empty argument
    // while a run of blanks yields none.
    bool inToken = false;
    bool inQuote = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuote) {
            if (c == u'"') {
                inQuote = false;
            } else if (c == u'\\' && i + 1 < exec.size() &&
                       QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (isBlank(c)) {
            if (inToken) out.append(std::exchange(current, {}));
            inToken = false;
        } else if (c == u'"') {
            inQuote = true;
            inToken = true;
        } else if (c == u'%') {
            // The code after % is consumed with it: --open=%f leaves --open=, while a lone %U adds
            // no word.
            if (i + 1 == exec.size()) return std::nullopt;
            const QChar code = exec[++i];
            if (code == u'%') {
                current += u'%';
                inToken = true;
            } else if (!fieldCodes.contains(code)) {
                return std::nullopt;
            }
            // A field code stands for files, URLs or the icon, none of
            // which the booster passes: it is dropped, and a word that was
            // nothing but a field code goes with it.
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inQuote) return std::nullopt;
    if (inToken) out.append(current);
    // An empty first word is refused, since it would name no program; later words may be empty.
    if (out.isEmpty() || out.first().isEmpty()) return std::nullopt;
    return out;
}

}  // namespace vesk::platform
