#include "gui/widgets/DialogPresenter.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <deque>

namespace {

QStyle::StandardPixmap iconOf(LibraryPresenter::Style style)
{
    switch (style) {
    case LibraryPresenter::Style::Informational:
        return QStyle::SP_MessageBoxInformation;
    case LibraryPresenter::Style::Critical:
        return QStyle::SP_MessageBoxCritical;
    case LibraryPresenter::Style::Warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

// The dialog gives the accessory view back before it goes: the view belongs to the alert's controller.
class AlertDialog : public QDialog {
public:
    using QDialog::QDialog;
    QPointer<QWidget> accessory;
    QString cancelTitle;
    // Escape and the close button answer "Cancel" when the alert has one, else nothing (dismissed).
    void reject() override
    {
        if (!cancelTitle.isEmpty())
            setProperty("answer", cancelTitle);
        QDialog::reject();
    }
    ~AlertDialog() override
    {
        if (accessory) {
            accessory->hide();
            accessory->setParent(nullptr);
        }
    }
};

// The room the dialog has: the available part of its window's screen, else of the primary one.
QRect roomFor(const QWidget *parent)
{
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// A text taller than `cap` scrolls in a frameless area of at most that height; a shorter one stands as it is.
QWidget *cappedText(QLabel *label, int width, int cap)
{
    label->setFixedWidth(width);
    const int height = label->heightForWidth(width);
    if (height <= cap)
        return label;
    auto *area = new QScrollArea(label->parentWidget());
    area->setObjectName(QStringLiteral("informativeScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(label);
    area->setWidgetResizable(false);
    label->setFixedHeight(height);
    label->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setFixedSize(width + area->verticalScrollBar()->sizeHint().width(), cap);
    return area;
}

// Alerts come one at a time: one asked for while another is shown waits until the user has answered that one (an
// import's result over the question whether to watch its folder, both modal, took the keys from each other).
// A modal alert waits in a loop of its own, a sheet in line; the modal ones go first, as their callers wait.
class AlertTurns {
public:
    static AlertTurns &instance()
    {
        static AlertTurns s_turns;
        return s_turns;
    }

    // True once no alert is shown; the caller's is shown then. False when the program quits meanwhile: a loop
    // started after the quit returns at once (-1), and the alert shown below this wait cannot be answered before
    // the wait ends; waiting on, it started loop after loop for ever at full speed.
    bool waitForTurn()
    {
        while (m_shown) {
            QEventLoop loop;
            m_waiting.append(&loop);
            const int status = loop.exec();
            m_waiting.removeOne(&loop);
            if (status < 0)
                return false;
        }
        m_shown = true;
        return true;
    }

    // Shows the sheet now when no alert is shown, else once the ones before it are answered.
    void showInTurn(std::function<void()> show)
    {
        if (m_shown) {
            m_sheets.push_back(std::move(show));
            return;
        }
        m_shown = true;
        show();
    }

    // The turn ends when the dialog is answered, or goes with its window unanswered; not when its caller's loop
    // returns, as an alert waiting inside that loop would keep it from returning.
    void holdUntilClosed(QDialog *dialog)
    {
        auto done = std::make_shared<bool>(false);
        const auto end = [this, done] {
            if (!std::exchange(*done, true))
                finished();
        };
        QObject::connect(dialog, &QDialog::finished, end);
        QObject::connect(dialog, &QObject::destroyed, end);
    }

private:
    void finished()
    {
        m_shown = false;
        if (!m_waiting.isEmpty()) {
            for (const QPointer<QEventLoop> &loop : std::as_const(m_waiting))
                if (loop)
                    loop->quit();
            return;
        }
        if (m_sheets.empty())
            return;
        std::function<void()> next = std::move(m_sheets.front());
        m_sheets.pop_front();
        m_shown = true;
        next();
    }

    bool m_shown = false;
    QList<QPointer<QEventLoop>> m_waiting;
    std::deque<std::function<void()>> m_sheets;
};

} // namespace

QDialog *DialogPresenter::makeDialog(const Alert &alert, QWidget *parent)
{
    auto *dialog = new AlertDialog(parent);
    dialog->setObjectName(QStringLiteral("QVAlertDialog"));
    // The message stands in bold inside; as the title too it was cut off by the window frame. Desktop alerts are
    // titled by the program that asks.
    dialog->setWindowTitle(QGuiApplication::applicationDisplayName());
    auto *outer = new QHBoxLayout(dialog);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);

    auto *icon = new QLabel(dialog);
    const int extent = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()->standardIcon(iconOf(alert.style), nullptr, dialog).pixmap(extent, extent));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout();
    column->setSpacing(8);
    outer->addLayout(column, 1);
    auto *message = new QLabel(alert.message, dialog);
    message->setObjectName(QStringLiteral("messageText"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    // Wrapped labels ask for little width; an alert reads best at the desktop's usual dialog width.
    const int textWidth = message->fontMetrics().averageCharWidth() * 52;
    message->setMinimumWidth(textWidth);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
    // However long its texts, the dialog stays on the screen with its buttons: a long text scrolls, each in at
    // most a third of the screen's height.
    const int cap = roomFor(parent).height() / 3;
    if (!alert.informativeText.isEmpty()) {
        auto *informative = new QLabel(alert.informativeText, dialog);
        informative->setObjectName(QStringLiteral("informativeText"));
        informative->setWordWrap(true);
        informative->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(cappedText(informative, textWidth, cap));
    }
    if (!alert.details.isEmpty()) {
        // The whole list, to scroll through and to copy.
        auto *details = new QPlainTextEdit(dialog);
        details->setObjectName(QStringLiteral("detailsText"));
        details->setReadOnly(true);
        details->setPlainText(alert.details);
        details->setTabChangesFocus(true);
        const int lines = std::min(int(alert.details.count(QLatin1Char('\n'))) + 1, 10);
        const int frame = 2 * details->frameWidth() + int(2 * details->document()->documentMargin());
        details->setFixedSize(textWidth, std::min(lines * details->fontMetrics().lineSpacing() + frame, cap));
        column->addWidget(details);
    }
    if (auto *accessory = qobject_cast<QWidget *>(alert.accessoryView)) {
        dialog->accessory = accessory;
        column->addSpacing(4);
        column->addWidget(accessory);
        accessory->show();
    }
    if (!alert.suppressionTitle.isEmpty()) {
        auto *suppression = new QCheckBox(alert.suppressionTitle, dialog);
        suppression->setObjectName(QStringLiteral("suppressionButton"));
        if (alert.suppressed) {
            suppression->setChecked(*alert.suppressed);
            QObject::connect(suppression, &QCheckBox::toggled, dialog,
                             [state = alert.suppressed](bool on) { *state = on; });
        }
        column->addWidget(suppression);
    }
    column->addSpacing(8);

    auto *buttons = new QDialogButtonBox(dialog);
    const QString cancel = qv::localize(QStringLiteral("Cancel"));
    const QStringList titles =
        alert.buttons.isEmpty() ? QStringList{qv::localize(QStringLiteral("OK"))} : alert.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        // Cancel first makes Cancel the default (a question whose other answer cannot be undone).
        const QDialogButtonBox::ButtonRole role = title == cancel ? QDialogButtonBox::RejectRole
                                                  : i == 0        ? QDialogButtonBox::AcceptRole
                                                                  : QDialogButtonBox::ActionRole;
        QPushButton *button = buttons->addButton(title, role);
        button->setObjectName(QStringLiteral("button%1").arg(i + 1));
        if (i == 0)
            button->setDefault(true);
        if (role == QDialogButtonBox::RejectRole)
            dialog->cancelTitle = title;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, title] {
            dialog->setProperty("answer", title);
            dialog->done(QDialog::Accepted);
        });
    }
    column->addWidget(buttons);
    dialog->setProperty("answer", QString());
    dialog->setSizeGripEnabled(false);
    dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    return dialog;
}

QString DialogPresenter::runModal(const Alert &alert)
{
    // The window may go while the alert waits for its turn.
    const QPointer<QWidget> window = qobject_cast<QWidget *>(alert.window);
    // The program quits while the alert waits for its turn: dismissed unshown, the answer that changes nothing.
    if (!AlertTurns::instance().waitForTurn()) {
        QVLogInfo(QStringLiteral("Alert not shown, the program quits: %1").arg(alert.message));
        return {};
    }
    QPointer<QDialog> dialog = makeDialog(alert, window ? window->window() : nullptr);
    AlertTurns::instance().holdUntilClosed(dialog);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->exec();
    // Gone with its window while shown: dismissed.
    const QString answer = dialog ? dialog->property("answer").toString() : QString();
    delete dialog;
    return answer;
}

void DialogPresenter::runSheet(const Alert &alert, std::function<void(const QString &answer)> completion)
{
    QPointer<QWidget> window = qobject_cast<QWidget *>(alert.window);
    const bool hasWindow = window;
    AlertTurns::instance().showInTurn([alert, window, hasWindow, completion = std::move(completion)]() mutable {
        QWidget *parent = window ? window.data() : hasWindow ? nullptr : QApplication::activeWindow();
        QDialog *dialog = makeDialog(alert, parent ? parent->window() : nullptr);
        AlertTurns::instance().holdUntilClosed(dialog);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)] {
            const QString answer = dialog->property("answer").toString();
            dialog->deleteLater();
            if (completion)
                completion(answer);
        });
        dialog->open();
    });
}
