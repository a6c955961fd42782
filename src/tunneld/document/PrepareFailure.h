// Why the service will not run a core configuration, with the user's text.
#pragma once

#include <QString>

namespace vesk::tunnel {

class PrepareFailure {
public:
    enum class Kind {
        foreignInbound,  // an inbound other than the tunnel's
        unreadable,      // not a JSON object, or could not be written back
        entrance,        // a placeholder could not be resolved
        refused,         // something the service does not understand or does not allow,
                         // named with its place in the document
    };
    // The description is told as a sentence, whoever worded it.
    PrepareFailure(Kind kind, const QString& description)
        : kind_(kind), description_(sentence(description)) {}

    Kind kind() const { return kind_; }
    // The user's text, in Russian.
    const QString& errorDescription() const { return description_; }

    bool operator==(const PrepareFailure&) const = default;

    // The description as a clause that follows a colon: its first letter in
    // lower case, without its full stop.
    QString clause() const {
        QString text = description_;
        if (text.endsWith(u'.')) text.chop(1);
        if (!text.isEmpty()) text[0] = text.at(0).toLower();
        return text;
    }

    // The text with a capital first and a full stop at its end, unless it
    // already ends a sentence.
    static QString sentence(QString text) {
        if (text.isEmpty()) return text;
        text[0] = text.at(0).toUpper();
        const QChar last = text.back();
        if (last != u'.' && last != u'…' && last != u'!' && last != u'?') text += u'.';
        return text;
    }

private:
    Kind kind_;
    QString description_;
};

}  // namespace vesk::tunnel
