/*
 * Recognises a program folder by the small JSON description inside it and finds the programs it
 * should hold. running() applies describe() to the folder of the current process and accepts it
 * only when the identifier matches.
 */
#include "UpdateBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::UpdateBundle {

using namespace Qt::StringLiterals;

std::optional<Description> describe(const QString& folder) {
    QFile file(QDir(folder).filePath(QString(descriptionName)));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than allowed is asked for, so an oversized file shows itself without being
    // read whole: 65,536 bytes pass, 65,537 do not.
    const QByteArray bytes = file.read(64 * 1024 + 1);
    if (bytes.size() > 64 * 1024) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue id = document.object().value(u"identifier"_s);
    const QJsonValue version = document.object().value(u"version"_s);
    // A missing key gives an undefined value, which is no string either, so both cases end here.
    if (!id.isString() || !version.isString()) return std::nullopt;
    return Description{id.toString(), version.toString()};
}

std::optional<QString> running() {
    const QString folder = QCoreApplication::applicationDirPath();
    const auto description = describe(folder);
    if (!description || description->identifier != identifier) return std::nullopt;
    return QDir(folder).absolutePath();
}

QString executable(const QString& folder) {
    return QDir(folder).filePath(QString(executableName));
}

std::optional<QString> missingProgram(const QString& folder) {
    for (const QLatin1StringView name : programNames) {
        const QFileInfo program(QDir(folder).filePath(QString(name)));
        // isFile() follows links, so a link to a regular file has to be ruled out separately. The
        // first name that fails is returned; an empty result means that none is missing.
        if (!program.isFile() || program.isSymLink()) return QString(name);
    }
    return std::nullopt;
}

}  // namespace vesk::UpdateBundle
