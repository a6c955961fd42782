// The shared setup file on any bytes: it reads as text exactly when the
// bytes are non-empty UTF-8, and then as the text those bytes spell; what is
// read is written back whole and reads the same.
#include "store/AppGroup.h"
#include "store/ProfileBox.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using quelt::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quelt;
    static QTemporaryDir root(quelt::fuzz::scratchTemplate());
    static const bool rooted = (AppGroup::setRoot(root.path()), true);
    static const QString path =
        QDir(*AppGroup::container()).filePath(QString(ProfileBox::fileName));
    (void)rooted;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes) == bytes.size());
    }
    const auto text = ProfileBox::read();
    // Qt's own strict reading of the bytes as a whole (a cut sequence at the
    // end is an error), the byte order mark kept as a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder(bytes);
    const bool utf8 = !decoder.hasError();
    check(text.has_value() == (!bytes.isEmpty() && utf8));
    if (!text) {
        check(text.error() == ProfileBox::Failure::empty());
        return 0;
    }
    check(*text == decoded && text->toUtf8() == bytes);
    check(ProfileBox::write(*text).has_value());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    check((QFile::permissions(path) & others) == 0);
    const auto again = ProfileBox::read();
    check(again && *again == *text);
    return 0;
}
