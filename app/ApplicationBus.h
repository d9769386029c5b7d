#pragma once
// One running program per user session. The program owns the session-bus name of its application id and
// answers org.freedesktop.Application at the object path made from it (Activate, Open, ActivateAction); a
// second start finds the name taken, hands its files to the running program and ends. Without a session bus
// the program runs alone. The calls reach the program queued, so a caller never waits for a window.

#include <QObject>
#include <QStringList>

class ApplicationBus : public QObject {
    Q_OBJECT
public:
    enum class Claim { Owned, Taken, NoBus };

    static QString serviceName();
    // "/com/morvask/ordalo" for "com.morvask.ordalo".
    static QString objectPath();
    // The actions ActivateAction knows.
    static const QStringList &actionNames();

    explicit ApplicationBus(QObject *parent = nullptr);
    ~ApplicationBus() override;

    // Puts the object on the bus and asks for the name, without queueing behind its owner.
    Claim claim();

    // A second start: the files (as file URIs) to the running program's Open, or Activate without any. False,
    // with the reason, when the running program did not answer.
    static bool handOver(const QStringList &paths, QString *error);
    // A second start asked for an action (one of actionNames): handed to the running program's ActivateAction.
    static bool handOverAction(const QString &name, QString *error);

signals:
    void activateRequested();
    void openRequested(const QStringList &paths);
    void actionRequested(const QString &name);

private:
    bool m_registered = false;
};
