#include "QmlWarnings.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>

#include <cstring>

namespace quelt::test::QmlWarnings {

namespace {

// Qt's own messages that look like QML warnings but say nothing of the
// project's QML, each with the reason it passes. Keep it short: an entry
// hides every message it matches.
struct Noise {
    const char* pattern;
    const char* reason;
};
const Noise noise[] = {
    {"^QWebEngine(CertificateError|FullScreenRequest|LoadingInfo) is neither a QObject",
     "Qt 6.4's web engine module declares these three types of its own to QML, and QML's type "
     "registration then finds fault with them, each time a program imports QtWebEngine; nothing "
     "the project's QML does"},
};

// A place in a QML or script file, as Qt writes it before a message:
// "qrc:/qt/qml/VeskShell/ConnectionPanel.qml:456:25: ..." (the line and the
// column may be missing), or "<Unknown File>" when the engine knows no file.
const QRegularExpression& placeInQml() {
    static const QRegularExpression re(
        QStringLiteral(R"((?:\.(?:qml|js|mjs)(?::-?\d+)*:(?:\s|$))|^<Unknown File>)"));
    return re;
}

bool isQmlCategory(const char* category) {
    if (!category) return false;
    return std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 ||
           std::strncmp(category, "qt.qml", 6) == 0 || std::strncmp(category, "qt.v4", 5) == 0;
}

// QML's own complaints that name no file: the engine's classes
// ("QQmlComponent: Component is not ready") and its type registration
// ("... You should not use it as a QML type.").
const QRegularExpression& qmlSaysSo() {
    static const QRegularExpression re(QStringLiteral(R"(^QQml\w*: |\bas a QML type\b)"));
    return re;
}

bool isQmlFile(const char* file) {
    if (!file) return false;
    const QString name = QString::fromUtf8(file);
    return name.endsWith(u".qml") || name.endsWith(u".js") || name.endsWith(u".mjs");
}

struct Gate {
    QMutex mutex;
    QStringList kept;
    bool outside = false;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

Gate& gate() {
    static Gate* instance = new Gate;  // outlives every static that may still log
    return *instance;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    record(type, context.category, context.file, message);
    if (const QtMessageHandler previous = gate().previous) previous(type, context, message);
}

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { reportOutside(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // The test is still the current one here: the failure is its own.
        for (const QString& warning : take())
            ADD_FAILURE() << "QML or JavaScript warning at run time: " << warning.toStdString();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { reportOutside(); }

    static void reportOutside() {
        const QStringList warnings = take();
        if (warnings.isEmpty()) return;
        {
            QMutexLocker lock(&gate().mutex);
            gate().outside = true;
        }
        for (const QString& warning : warnings)
            std::fprintf(stderr, "QML or JavaScript warning outside any test: %s\n",
                         qUtf8Printable(warning));
    }
};

}  // namespace

bool isQmlWarning(QtMsgType type, const char* category, const char* file, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return false;
    return isQmlCategory(category) || isQmlFile(file) || placeInQml().match(message).hasMatch() ||
           qmlSaysSo().match(message).hasMatch();
}

QString knownNoise(const QString& message) {
    for (const Noise& n : noise) {
        const QRegularExpression re(QString::fromUtf8(n.pattern));
        if (re.match(message).hasMatch()) return QString::fromUtf8(n.reason);
    }
    return {};
}

QStringList inOutput(const QByteArray& output) {
    // With Qt's default message pattern a line starts with its category
    // ("qml: ", "js: ", "qt.qml.binding: ") unless that is the default one.
    static const QRegularExpression categoryFirst(
        QStringLiteral(R"(^(qml|js|qt\.qml[\w.]*|qt\.v4[\w.]*): (.*)$)"));
    QStringList found;
    for (const QByteArray& bytes : output.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty()) continue;
        const auto category = categoryFirst.match(line);
        const QString message = category.hasMatch() ? category.captured(2) : line;
        const bool qml = category.hasMatch() || placeInQml().match(line).hasMatch() ||
                         qmlSaysSo().match(line).hasMatch();
        if (qml && knownNoise(message).isEmpty()) found.append(line);
    }
    return found;
}

void install() {
    Gate& g = gate();
    QMutexLocker lock(&g.mutex);
    if (g.installed) return;
    g.installed = true;
    g.previous = qInstallMessageHandler(&handle);
}

void watch(QQmlEngine& engine) {
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            const QByteArray file = error.url().toString().toUtf8();
            record(error.messageType(), "default", file.constData(), error.toString());
        }
    });
}

void record(QtMsgType type, const char* category, const char* file, const QString& message) {
    if (!isQmlWarning(type, category, file, message) || !knownNoise(message).isEmpty()) return;
    QMutexLocker lock(&gate().mutex);
    gate().kept.append(message);
}

QStringList take() {
    QMutexLocker lock(&gate().mutex);
    return std::exchange(gate().kept, {});
}

void failTestsOnWarnings() {
    // gtest owns the listener from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

bool warnedOutsideTests() {
    QMutexLocker lock(&gate().mutex);
    return gate().outside;
}

}  // namespace quelt::test::QmlWarnings
