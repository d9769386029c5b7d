#pragma once
// The scripting commands on the session bus: the interface "com.morvask.Ordalo.Scripting" (Export and Import,
// each taking the arguments as a{sv} with the direct parameter under the empty key and answering a text) on the
// object "/com/morvask/ordalo/Scripting" of the running program. It answers only callers of the user running the
// program (the bus says whose a caller is), and only while the user default "ScriptingEnabled" is on; the
// program's own command line is let through always. Main thread.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

class ScriptingService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.morvask.Ordalo.Scripting")
public:
    static inline const QString kInterface = QStringLiteral("com.morvask.Ordalo.Scripting");
    static inline const QString kObjectPath = QStringLiteral("/com/morvask/ordalo/Scripting");
    static inline const QString kEnabledKey = QStringLiteral("ScriptingEnabled");
    static inline const QString kErrorName = QStringLiteral("com.morvask.Ordalo.Scripting.Error");

    explicit ScriptingService(QObject *parent = nullptr);

    // Puts the service on the connection and makes sure the connection holds the program's bus name (the bus name
    // of the program's id). False when the object could not be registered.
    bool registerOn(QDBusConnection connection, const QString &serviceName);
    static QString defaultServiceName();

    // A call of the running program, as the command line makes it.
    enum class CallOutcome { Answered, Refused, NotRunning };
    static CallOutcome call(const QString &method, const QVariantMap &arguments, QString *answer,
                            const QString &serviceName = defaultServiceName());

public slots:
    QString Export(const QVariantMap &arguments);
    QString Import(const QVariantMap &arguments);

private:
    // Sends the refusal and answers false when the caller may not use the interface now.
    bool admitCaller();
    bool callerIsThisProgram(uint pid) const;
};
