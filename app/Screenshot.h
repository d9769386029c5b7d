#pragma once
// `--screenshot FILE`: once the launch has finished, waits until the front window (a sheet or dialog before the
// window it belongs to) is on screen, has stayed the front one for a moment and every ready check answers yes,
// writes its picture as PNG and ends the run with status 0. When nothing can be shot or written it says why on
// standard error and ends the run with status 3. Meant for the offscreen platform, where nothing covers a window.
// `--quit-after-launch` uses the same watch without a picture: the run ends (status 0) once every launch check
// answers yes (the library window's list and badges), so its time is the time to the window a user can use.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

class Screenshot : public QObject {
    Q_OBJECT
public:
    static constexpr int kFailureStatus = 3;

    // A window whose content fills in later (a preview being laid out) holds the shot until this answers yes.
    static void addReadyCheck(std::function<bool()> ready);
    // What the launch itself waits for (the library window's list and badges): a quit after launch ends once these
    // answer yes; a picture waits for them too.
    static void addLaunchCheck(std::function<bool()> ready);
    // The window a user would see in front: the modal sheet or dialog, else the active window, else the last
    // shown top-level window; null when none is shown.
    static QWidget *frontWindow();

    explicit Screenshot(QString path, QObject *parent = nullptr);
    // Starts watching for the front window.
    void start();
    // Starts watching the launch checks alone, and ends the run with status 0 once they all answer yes (or after
    // the same two minutes, saying so on standard error).
    void quitWhenReady();

private:
    void tick();
    void finish(int status, const QString &problem = {});

    QString m_path;
    QTimer m_timer;
    QPointer<QWidget> m_candidate;
    int m_ticks = 0;
    bool m_done = false;
    bool m_quitOnly = false;
};
