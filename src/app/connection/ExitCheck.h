// The exit check of a tunnel that came up: asks through the service, up to
// three times with pauses between, whether traffic really leaves by the
// tunnel, and tells what it saw. One check runs at a time; a new one
// replaces the last (whose late answers are then ignored), and the model
// cancels it when the tunnel goes down or the user disconnects.
#pragma once

#include "TunnelExit.h"

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class ExitCheck : public QObject {
    Q_OBJECT

public:
    // One ask of the service; nothing when it saw no exit.
    using Ask = std::function<QCoro::Task<std::optional<TunnelExit>>(bool anyExit)>;

    ExitCheck(Ask ask, std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent = nullptr);
    ~ExitCheck() override;

    // Begins a check; `anyExit` accepts a direct exit (a setup of another
    // provider's). started() comes first, before the first ask.
    void start(bool anyExit);
    // The running check ends without telling anything more.
    void cancel();
    // A check runs; it stays true while seen() and missing() are handled.
    bool running() const { return running_; }

    // Why traffic may not pass where a started configuration's entrances
    // ask to skip the check of the server's certificate: the keys that ask,
    // by name (only the pinned one's, when one is pinned).
    static std::optional<QString> certificateNote(const QString& config,
                                                  const std::optional<QString>& pinned);

signals:
    void started();
    void seen(const vesk::TunnelExit& exit);
    // Every try failed: the tunnel is up but carries nothing.
    void missing();

private:
    QCoro::Task<void> run(quint64 check, quelt::CancelToken cancel, bool anyExit);

    Ask ask_;
    std::shared_ptr<quelt::Sleeper> sleeper_;
    std::optional<quelt::CancelToken> current_;
    quint64 checks_ = 0;  // which check owns running_
    bool running_ = false;
};

}  // namespace vesk
