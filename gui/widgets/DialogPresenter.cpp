#include "gui/widgets/DialogPresenter.h"

#include "kit/QVLocalize.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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
    message->setMinimumWidth(message->fontMetrics().averageCharWidth() * 52);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
    if (!alert.informativeText.isEmpty()) {
        auto *informative = new QLabel(alert.informativeText, dialog);
        informative->setObjectName(QStringLiteral("informativeText"));
        informative->setWordWrap(true);
        informative->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(informative);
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
        const QDialogButtonBox::ButtonRole role = i == 0            ? QDialogButtonBox::AcceptRole
                                                  : title == cancel ? QDialogButtonBox::RejectRole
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
    auto *window = qobject_cast<QWidget *>(alert.window);
    QDialog *dialog = makeDialog(alert, window ? window->window() : nullptr);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->exec();
    QString answer = dialog->property("answer").toString();
    delete dialog;
    return answer;
}

void DialogPresenter::runSheet(const Alert &alert, std::function<void(const QString &answer)> completion)
{
    auto *window = qobject_cast<QWidget *>(alert.window);
    if (!window)
        window = QApplication::activeWindow();
    QDialog *dialog = makeDialog(alert, window ? window->window() : nullptr);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)] {
        const QString answer = dialog->property("answer").toString();
        dialog->deleteLater();
        if (completion)
            completion(answer);
    });
    dialog->open();
}
