/*
 * Reads the stored subscription link back by running secret-tool in the given environment and
 * parsing the text it prints.
 */
#include "KeychainLink.h"

#include <QByteArray>
#include <QProcess>

namespace vesk::e2e {

using namespace Qt::StringLiterals;

QString keychainLink(const QProcessEnvironment& environment) {
    QProcess lookup;
    lookup.setProcessEnvironment(environment);
    // The attributes come on the error output.
    lookup.setProcessChannelMode(QProcess::MergedChannels);
    lookup.start(u"secret-tool"_s, {u"search"_s, u"--all"_s, u"user"_s, u"subscription-link"_s});
    // A tool that cannot start or runs past ten seconds gives the same empty answer as no match.
    if (!lookup.waitForFinished(10000)) return {};
    QByteArray secret;
    // Decoding waits until every line is read, so the attribute may come before or after the
    // secret.
    bool base64 = false;
    for (const QByteArray& line : lookup.readAllStandardOutput().split('\n')) {
        if (line.startsWith("secret = ")) secret = line.mid(9);
        if (line == "attribute.type = base64") base64 = true;
    }
    return QString::fromUtf8(base64 ? QByteArray::fromBase64(secret) : secret);
}

}  // namespace vesk::e2e
