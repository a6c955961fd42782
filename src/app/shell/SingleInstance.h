// One running program per session: the first launch owns a name on the
// session bus and takes the URLs later launches hand it; a later launch
// forwards its URLs there and ends.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

namespace vesk {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quelt.mac.Instance")
public:
    static constexpr auto serviceName = "app.quelt.mac";
    static constexpr auto objectPath = "/app/quelt/mac";
    static constexpr auto interfaceName = "app.quelt.mac.Instance";

    // `name`: the bus name (tests use their own).
    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QString name = QString::fromLatin1(serviceName),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name; false when another program holds it. `afterUpdate`:
    // the program that started this one is ending, so this one queues for
    // the name and runs in any case. Without a session bus the program runs
    // alone (true).
    bool claim(bool afterUpdate);
    // Hands the URLs to the program holding the name; false when it did not
    // answer.
    bool forward(const QStringList& urls);

    // The URLs another launch handed on, already filtered (none: it was
    // started without any, and the program should come to the front).
    std::function<void(const QStringList&)> onOpen;

public Q_SLOTS:
    // Called over the bus by another launch.
    Q_SCRIPTABLE void Open(const QStringList& urls);

private:
    QDBusConnection bus_;
    QString name_;
    bool registered_ = false;
};

}  // namespace vesk
