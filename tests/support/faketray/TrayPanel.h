// A desktop's panel with its tray, as another process runs it: the watcher
// on a bus connection and a thread of its own, so the program's blocking
// questions to it are answered while the program's thread waits. It starts
// when the test says (before the program or long after it), ends, and
// clicks the items it holds as the user would, with where the click was.
#pragma once

#include "TrayWatcher.h"

#include <QObject>
#include <QPoint>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace vesk::test {

class TrayPanel {
public:
    // A panel on the bus at `address` (a session bus's address), on a
    // connection called `name`; not yet started.
    TrayPanel(QString address, QString name);
    ~TrayPanel();
    TrayPanel(const TrayPanel&) = delete;
    TrayPanel& operator=(const TrayPanel&) = delete;

    // The watcher takes its name on the bus; false when it could not.
    bool start();
    // The panel ends: its name leaves the bus.
    void stop();
    bool isRunning() const;

    // The bus names of the items that registered, in order.
    QStringList items() const;
    // How often the watcher was asked whether a host registered.
    int hostQuestions() const;
    // The panel's host leaves or comes back: the watcher says so when asked,
    // and signals it.
    void setHostRegistered(bool registered);
    // The primary click on the item `service` (the newest when empty) at
    // `at`, sent as a tray sends it, without waiting for an answer.
    void click(QPoint at, const QString& service = {});

    // The panel stops answering, its thread busy elsewhere, until resume():
    // the calls made to its watcher meanwhile wait on the bus. Nothing else
    // of the panel may be asked while it is held.
    void hold();
    void resume();

private:
    template <class Work>
    void onThread(Work&& work) const;

    QString address_;
    QString name_;
    QThread thread_;
    QObject* anchor_;  // lives on thread_
    std::unique_ptr<TrayWatcher> watcher_;
    QSemaphore held_;
    bool holding_ = false;
};

}  // namespace vesk::test
