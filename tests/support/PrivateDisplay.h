// An X display of a test's own (Xvfb started by the test): the windows a
// test's program shows there are the only ones on it, whatever other tests
// show at the same time on the session's display.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>

namespace quelt::test {

class PrivateDisplay {
public:
    // A screen of `size` pixels (a large desktop's unless a test asks for
    // a laptop's).
    explicit PrivateDisplay(QSize size = QSize(1280, 1024)) {
        // Xvfb picks a free display number and writes it on the given
        // descriptor once it accepts connections. Without -noreset it would
        // start over each time its last client leaves (the test's own look
        // at the display, say), and a program connecting just then is
        // turned away.
        server_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        while (!server_.canReadLine() && server_.waitForReadyRead(15000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty()) name = ':' + number;
    }
    ~PrivateDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name for DISPLAY (":5"); empty when Xvfb did not start.
    QByteArray name;

private:
    QProcess server_;
};

}  // namespace quelt::test
