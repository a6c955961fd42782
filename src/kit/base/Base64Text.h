// The kit's lenient Base64 reader for texts from outside: subscription bodies
// sent as one Base64 block, VMess bodies, Shadowsocks credentials and
// "base64:" header values.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::Base64Text {

// The standard or the URL-safe alphabet (even mixed), padding optional and
// allowed anywhere, white space and line breaks anywhere ignored; the bytes
// must be UTF-8. Nothing when a character lies outside both alphabets, when
// the length cannot be Base64, or when the bytes are not UTF-8.
std::optional<QString> decode(QStringView text);

}  // namespace quelt::Base64Text
