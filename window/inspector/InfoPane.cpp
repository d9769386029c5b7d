/*
 * setRepresentedObject drives a pane's life: it first drops the old highlight observer and the
 * subclass's observers. Once documents are set, it subscribes to value highlights if any field
 * joined the pick-up and lets the subclass add its own observers. Joined fields are kept by value
 * name and recoloured by handleColor. The pane is their responder delegate, so their focus changes
 * go out as activate and deactivate notifications carrying the field. showRefusalsOf adds a hidden
 * error line under a date field and resizes the pane whenever the line's text changes.
 */
#include "window/inspector/InfoPane.h"

#include "window/inspector/InspectedDocuments.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Assert.h"

#include "gui/widgets/WidgetPalette.h"

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPalette>

#include <algorithm>

InfoPane::InfoPane(const QString &name) : m_name(name) {}

InfoPane::~InfoPane()
{
    // Documents must be taken away, by setting no object, before the pane goes.
    QVAssertMsg(!documents(), QStringLiteral("!!(!self.representedObject)"));
    QVNotificationCenter::defaultCenter().removeObserver(this);
}

QString InfoPane::layoutName() const
{
    return m_name.isEmpty() ? QVViewController::layoutName() : m_name;
}

void InfoPane::viewDidLoad()
{
    // Every field of a pane edits through its binding; the kit's fields tell us their focus changes.
    for (QVTextField *field : view()->findChildren<QVTextField *>())
        if (!field->responderDelegate())
            field->setResponderDelegate(this, this);
}

void InfoPane::setRepresentedObject(const QVariant &object)
{
    // Torn down before the base stores the new object, so removeObservers still sees the old
    // documents.
    if (m_observing) {
        QVNotificationCenter::defaultCenter().removeObserver(this);
        removeObservers();
        m_observing = false;
    }
    // Loaded first so the outlets that addObservers looks up exist.
    view();
    QVViewController::setRepresentedObject(object);
    if (documents()) {
        // Fields must join the pick-up before documents arrive; one joined later gets highlights
        // only after the next call with documents.
        if (!m_highlighted.isEmpty())
            QVNotificationCenter::defaultCenter().addObserver(
                this, NOTIFICATION_shouldUpdateValueHighlights,
                [this](const QVNotification &notification) { handleColor(notification); });
        addObservers();
        m_observing = true;
    }
}

InspectedDocuments *InfoPane::documents() const
{
    return qobject_cast<InspectedDocuments *>(representedObject().value<QObject *>());
}

DocumentEntity *InfoPane::document() const
{
    InspectedDocuments *shown = documents();
    return shown ? shown->document() : nullptr;
}

void InfoPane::setPaneHeight(int height)
{
    // Also sets the height when it already matches but minimum and maximum still differ, that is,
    // when the height is not held yet.
    if (QWidget *pane = view(); pane->height() != height || pane->minimumHeight() != pane->maximumHeight())
        pane->setFixedHeight(height);
}

void InfoPane::showRefusalsOf(QVDateTextField *field)
{
    auto *rows = field ? qobject_cast<QBoxLayout *>(view()->layout()) : nullptr;
    if (!rows)
        return;
    auto *line = new QLabel(view());
    line->setObjectName(field->objectName() + QStringLiteral("Refusal"));
    line->setWordWrap(true);
    line->hide();
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, qv::errorTextColor(palette));
    line->setPalette(palette);
    // Goes right below the field; a field not directly in this layout gives index -1, so the line
    // goes first.
    rows->insertWidget(rows->indexOf(field) + 1, line);
    connect(field, &QVDateTextField::refusalChanged, line, [this, line](const QString &refusal) {
        line->setText(refusal);
        line->setVisible(!refusal.isEmpty());
        QLayout *layout = view()->layout();
        layout->invalidate();
        layout->activate();
        // Measured at the pane's width but at least 240, so a pane not yet laid out still gets a
        // height.
        const int width = std::max(view()->width(), 240);
        setPaneHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height());
    });
}

void InfoPane::joinValuePickUp(QVTextField *field, const QString &valueName)
{
    if (!field)
        return;
    field->setResponderDelegate(this, this);
    m_highlighted.insert(valueName, field);
}

void InfoPane::handleColor(const QVNotification &notification)
{
    QVAssertMainThread();
    const QString name = notification.userInfo.value(QStringLiteral("name")).toString();
    for (auto it = m_highlighted.cbegin(); it != m_highlighted.cend(); ++it) {
        QWidget *field = it.value().data();
        if (!field)
            continue;
        const QColor color =
            notification.userInfo.value(it.key() == name ? QStringLiteral("color") : QStringLiteral("defaultColor"))
                .value<QColor>();
        QPalette palette = field->palette();
        // An invalid or missing color clears the highlight back to the parent's base color, or to
        // the default palette's without a parent.
        if (color.isValid())
            palette.setColor(QPalette::Base, color);
        else
            palette.setColor(QPalette::Base, field->parentWidget()
                                                 ? field->parentWidget()->palette().color(QPalette::Base)
                                                 : QPalette().color(QPalette::Base));
        field->setPalette(palette);
    }
}

void InfoPane::textFieldDidBecomeFirstResponder(QWidget *field)
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didActivateTextField, QVariant::fromValue<QObject *>(field),
                                               {{QStringLiteral("field"), QVariant::fromValue<QObject *>(field)}});
}

void InfoPane::textFieldWillResignFirstResponder(QWidget *field)
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didDeactivateTextField,
                                               QVariant::fromValue<QObject *>(field),
                                               {{QStringLiteral("field"), QVariant::fromValue<QObject *>(field)}});
}
