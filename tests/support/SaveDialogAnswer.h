#pragma once
// Answers the next save dialog of the program as the user does: the name typed into its field and Return, once
// the dialog shows; tells the folder it started in. The dialog runs its own loop inside the click that opens it,
// so it is answered from a timer of that loop.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace testsupport {

class SaveDialogAnswer {
public:
    explicit SaveDialogAnswer(QString typed) : m_typed(std::move(typed))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start(20);
    }
    QString startedIn() const { return m_startedIn; }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Anything else asking once the name is in (a file in the way), or the dialog still there after that: told
        // no, so that the test fails on what it finds instead of waiting for ever inside the click.
        if (!m_startedIn.isEmpty() && (m_refused || (!dialog && qobject_cast<QDialog *>(modal)))) {
            m_refused = true;
            if (auto *asking = qobject_cast<QDialog *>(modal))
                QMetaObject::invokeMethod(asking, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !name->isVisible())
            return;
        if (m_startedIn.isEmpty()) {
            m_startedIn = dialog->directory().absolutePath();
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, m_typed);
        }
        // Posted, so that a question the dialog asks in turn (a file in the way) shows and fails the test instead
        // of waiting inside this timer; again on the next round when a completion list took the first Return.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : name;
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    }

    const QString m_typed;
    QString m_startedIn;
    bool m_refused = false;
    QTimer m_poll;
};

} // namespace testsupport
