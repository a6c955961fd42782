#include "booster/Vdf.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace quelt::GameFinder {

// ---- VDF values ----------------------------------------------------------------

// Small objects (most of Steam's) are searched in place; an index is kept
// only once an object grows, so that a flat object of many keys stays linear.
static constexpr std::size_t vdfIndexFrom = 8;

qsizetype Vdf::indexOf(const QString& key) const {
    if (members.size() < vdfIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].key == key) return qsizetype(i);
        return -1;
    }
    return index.value(key, -1);
}

const Vdf* Vdf::find(const QString& key) const {
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &members[std::size_t(i)].value;
}

const Vdf* Vdf::object(const QString& key) const {
    const Vdf* v = find(key);
    return v && v->isObject ? v : nullptr;
}

std::optional<QString> Vdf::textOf(const QString& key) const {
    const Vdf* v = find(key);
    if (!v || v->isObject) return std::nullopt;
    return v->text;
}

Vdf& Vdf::set(const QString& key, Vdf value) {
    if (const qsizetype i = indexOf(key); i >= 0) {
        Vdf& slot = members[std::size_t(i)].value;
        slot = std::move(value);
        return slot;
    }
    members.push_back(Member{key, std::move(value)});
    if (members.size() == vdfIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i) index.insert(members[i].key, qsizetype(i));
    } else if (members.size() > vdfIndexFrom) {
        index.insert(key, qsizetype(members.size() - 1));
    }
    return members.back().value;
}

// ---- VDF text ------------------------------------------------------------------------

namespace {

struct Token {
    enum class Kind { text, open, close };
    Kind kind = Kind::text;
    QString text;
};

// Hands out the tokens one at a time, so a long run of braces costs no
// memory beyond the objects it builds.
class Tokenizer {
public:
    explicit Tokenizer(const QByteArray& bytes) : p_(bytes.constData()), n_(bytes.size()) {}

    bool next(Token& token) {
        while (i_ < n_) {
            const char c = p_[i_];
            if (c == '"') {
                buffer_.clear();
                ++i_;
                while (i_ < n_ && p_[i_] != '"') {
                    if (p_[i_] == '\\' && i_ + 1 < n_) ++i_;  // the next byte, whatever it is
                    buffer_.append(p_[i_]);
                    ++i_;
                }
                ++i_;  // past the closing quote (or the end)
                // A quoted brace is still a brace: tokens carry no quoting mark.
                if (buffer_.size() == 1 && (buffer_[0] == '{' || buffer_[0] == '}')) {
                    token = {buffer_[0] == '{' ? Token::Kind::open : Token::Kind::close, {}};
                } else {
                    token = {Token::Kind::text, QString::fromUtf8(buffer_)};
                }
                return true;
            }
            ++i_;
            if (c == '{' || c == '}') {
                token = {c == '{' ? Token::Kind::open : Token::Kind::close, {}};
                return true;
            }
            if (c == '/' && i_ < n_ && p_[i_] == '/') {
                while (i_ < n_ && p_[i_] != '\n' && p_[i_] != '\r') ++i_;
                ++i_;  // the line break goes with the comment
            }
            // Anything else (blanks, unquoted words) is skipped.
        }
        return false;
    }

private:
    const char* p_;
    qsizetype n_;
    qsizetype i_ = 0;
    QByteArray buffer_;
};

}  // namespace

Vdf parseVDF(const QByteArray& utf8) {
    Tokenizer tokens(utf8);
    Vdf root;
    // Open objects down from the root; deeper than the limit, objects are
    // only counted so that their braces still pair up, and then dropped.
    std::vector<Vdf*> open{&root};
    qint64 phantom = 0;
    Token t;
    Token next;
    bool haveNext = false;
    const auto advance = [&](Token& into) {
        if (haveNext) {
            into = std::move(next);
            haveNext = false;
            return true;
        }
        return tokens.next(into);
    };
    while (advance(t)) {
        if (t.kind == Token::Kind::close) {
            if (phantom > 0) {
                --phantom;
                continue;
            }
            open.pop_back();
            if (open.empty()) break;  // the top level closed: the read ends
            continue;
        }
        if (t.kind == Token::Kind::open) continue;  // where a key is expected
        if (!tokens.next(next)) break;              // a last key has no value
        if (next.kind == Token::Kind::close) {      // the key is dropped; the brace ends the object
            haveNext = true;
            continue;
        }
        if (next.kind == Token::Kind::open) {
            if (phantom > 0 || open.size() > std::size_t(vdfDepthLimit)) {
                ++phantom;
            } else {
                Vdf& child = open.back()->set(t.text.toLower(), Vdf{});
                open.push_back(&child);
            }
            continue;
        }
        if (phantom == 0)
            open.back()->set(t.text.toLower(), Vdf{false, std::move(next.text), {}, {}});
    }
    return root;
}

Vdf parseVDF(QStringView text) {
    return parseVDF(text.toUtf8());
}

}  // namespace quelt::GameFinder
