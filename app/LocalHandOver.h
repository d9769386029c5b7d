#pragma once
// The second way from a second start to the running program, for a session without a bus: a local socket in a
// folder of the user's runtime folder that only the user may enter ("<runtime>/Ordalo/hand-over", the folder 0700
// and the user's own, the socket 0600), whose server also checks that each caller runs as the same user. A second
// start hands its files (and an action) over and ends; without it, one started without a bus ran alone and the
// files it was given never reached the library open in the first. The running program listens whether it owns the
// bus name or not, so a start without a bus reaches it either way. Main thread.

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class LocalHandOver : public QObject {
    Q_OBJECT
public:
    enum class Result { Handed, NoneRunning, Failed };

    // The folder and the socket in it; null when the user has no runtime folder.
    static QString folderPath();
    static QString socketPath();

    explicit LocalHandOver(QObject *parent = nullptr);
    ~LocalHandOver() override;

    // Takes the socket; false with the reason when the folder is not the user's alone or another program of the
    // user listens there already (a socket left by a program that ended is replaced).
    bool listen(QString *error = nullptr);
    bool isListening() const;

    // A second start: the files (absolute paths) and the action (one of ApplicationBus::actionNames, or empty) to
    // the running program, which answers once it has them. NoneRunning when no program listens; Failed with the
    // reason when one did not take them.
    static Result handOver(const QStringList &paths, const QString &action, QString *error);

    // How long a caller waits for the running program's answer.
    static constexpr int kAnswerTimeoutMs = 30000;
    // The largest request taken: some thousand paths.
    static constexpr qint64 kMaximumRequestBytes = 4 * 1024 * 1024;

signals:
    void activateRequested();
    void openRequested(const QStringList &paths);
    void actionRequested(const QString &name);

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
