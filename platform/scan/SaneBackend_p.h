#pragma once
// One session with the scanner helper process (ordalo-scan-helper), which alone loads SANE and its backends:
// backends start threads of their own, and one that dies holding the dynamic loader's lock would hang the next
// plugin load of whatever process it lives in. Here a backend that hangs or crashes ends its helper, and the
// request fails with an error. One request at a time; cancelScan() may come from any thread.

#include "platform/scan/SaneWire_p.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <sane/sane.h>
#include <sys/types.h>

namespace sanebackend {

// An option as the helper describes it.
struct Option {
    QByteArray name;
    int type = -1;
    int size = 0;
    int cap = 0;
    int constraintType = SANE_CONSTRAINT_NONE;
    int rangeMin = 0, rangeMax = 0, rangeQuant = 0;
    QList<int> words;
    QStringList strings;
};

struct Reply {
    SANE_Status status = SANE_STATUS_IO_ERROR;
    QString text; // SANE's text for the status, or why the helper failed
    sanewire::Reader fields{std::string()};
};

class Session {
public:
    // How long a request may go without an answer before the helper counts as hung. A read waits longer: a
    // scanner may take its time before the first line.
    static constexpr int kRequestTimeoutMs = 60000;
    static constexpr int kReadTimeoutMs = 180000;

    // Starts a helper; null and the reason when it cannot start or SANE cannot. `watch` (optional) gets the session
    // as soon as its helper runs, before SANE has started, so that it can be killed while it starts; and null
    // before a session that failed to start goes away.
    static std::unique_ptr<Session> start(QString *error, const std::function<void(Session *)> &watch = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Sends one request and waits for its answer. A helper that does not answer in time, ends or sends
    // nonsense is stopped; this and every later request then fail with SANE_STATUS_IO_ERROR.
    Reply request(const sanewire::Writer &message, int timeoutMs = kRequestTimeoutMs);
    // Interrupts a running scan from any thread.
    void cancelScan();
    // Ends the helper at once, from any thread: the request in progress and every later one fail, unlogged.
    void kill();
    bool wasKilled() const { return m_killed; }

    // The opened device's options as last described (index = SANE option number).
    QList<Option> options;

private:
    Session() = default;
    void stop();
    bool receive(std::string &message, int timeoutMs, QString *why);

    QMutex m_mutex;
    int m_channel = -1;
    std::atomic<pid_t> m_pid{-1};
    std::atomic_bool m_killed{false};
    bool m_dead = false;
};

// Where the helper program is: ORDALO_SCAN_HELPER, else beside the running program, else where the build put it.
QString helperPath();

// What a status says, in the program's language: SANE's own texts are English. Null for SANE_STATUS_GOOD and for a
// status SANE does not define.
QString statusText(int status);

} // namespace sanebackend
