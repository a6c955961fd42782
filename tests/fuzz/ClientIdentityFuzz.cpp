// The system's own texts that end up in every request's headers: the kernel
// release, the DMI product name (and the other platforms' model fields) and
// the install id, on any bytes. The first byte gives the length of the
// release text that follows; the rest is the model and the install id.
// Every header value stays one line without control characters, the
// version is the release's leading numbers, and the model is never empty.
#include "service/ClientIdentity.h"

#include "FuzzSupport.h"

#include <QNetworkRequest>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace quelt;
using Facts = ClientIdentity::SystemFacts;

using quelt::fuzz::check;

// The release's leading numbers read the plain way: up to nine digits each,
// leading zeros not counted.
Facts::Version expected(QByteArrayView release) {
    Facts::Version version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    qsizetype i = 0;
    for (int* part : parts) {
        const qsizetype start = i;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') ++i;
        if (i == start) break;
        qsizetype first = start;  // leading zeros add nothing
        while (first + 1 < i && release[first] == '0') ++first;
        *part = release.sliced(first, std::min<qsizetype>(i - first, 9)).toInt();
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
    return version;
}

bool oneCleanLine(const QByteArray& value) {
    for (const char c : value)
        if ((unsigned char)c < 0x20 || c == 0x7f) return false;
    return true;
}

bool hasControls(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype releaseLength = std::min<qsizetype>(data[0] % 66, bytes.size());
    const QByteArrayView release = bytes.first(releaseLength);
    const QByteArray model = bytes.sliced(releaseLength).toByteArray();

    const Facts::Version version = Facts::releaseVersion(release);
    const Facts::Version plain =
        expected(release.first(release.indexOf('\0') < 0 ? release.size() : release.indexOf('\0')));
    check(version.major == plain.major && version.minor == plain.minor &&
          version.patch == plain.patch);

    Facts facts;
    facts.osVersion = [version] { return version; };
    facts.hwModelSize = [&] { return std::optional<qint64>(model.size()); };
    facts.hwModel = [&](qint64 wanted) { return std::optional<QByteArray>(model.left(wanted)); };
    facts.unameMachine = [&] { return model; };
    facts.dmiProductName = [&] { return std::optional<QByteArray>(model); };
    const QString id = QString::fromUtf8(model);

    for (const auto platform : {ClientIdentity::Platform::linux, ClientIdentity::Platform::macOS,
                                ClientIdentity::Platform::iOS}) {
        const ClientIdentity identity(QStringLiteral("1.0"), QStringLiteral("1"), id, platform,
                                      facts);
        check(!identity.deviceModel.isEmpty() && !hasControls(identity.deviceModel));
        check(identity.osVersion ==
              QString::number(version.major) + u'.' + QString::number(version.minor));
        QNetworkRequest request;
        identity.apply(request);
        for (const QByteArray& name : request.rawHeaderList())
            check(oneCleanLine(request.rawHeader(name)));
        check(request.rawHeader("x-device-model") == identity.deviceModel.toUtf8());
        // The install id goes out as it is, or not at all.
        if (request.hasRawHeader("x-hwid"))
            check(request.rawHeader("x-hwid") == id.toUtf8());
        else
            check(id.isEmpty() || hasControls(id));
    }
    return 0;
}
