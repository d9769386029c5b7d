/*
 * Shows one centred, wrapped label: the empty-library message when it stands in for the
 * placeholder class, otherwise the title of the sidebar node it represents. The label is made in
 * loadView and refilled on each new represented object, so an object set before the view loads
 * still shows once it loads.
 */
#include "window/sidebar/DestinationPlaceholderViewController.h"

#include "window/sidebar/QVTreeObject.h"

#include "gui/widgets/QVView.h"

#include "kit/QVLocalize.h"

#include <QLabel>
#include <QVBoxLayout>

DestinationPlaceholderViewController::DestinationPlaceholderViewController(const QString &standsFor, QObject *parent)
    : QVViewController(parent), m_standsFor(standsFor)
{
}

QString DestinationPlaceholderViewController::message() const
{
    // Any other class name shows the node's title, or empty text when no node is represented.
    if (m_standsFor == QLatin1String("QVPlaceholderViewController"))
        return qv::localize(QStringLiteral("No Documents")) + QStringLiteral("\n") +
               qv::localize(QStringLiteral("Drop receipts and invoices here to import them."));
    const QVTreeObjectPtr node = representedObject().value<QVTreeObjectPtr>();
    return node ? node->title() : QString();
}

void DestinationPlaceholderViewController::loadView()
{
    auto *view = new QVView;
    auto *layout = new QVBoxLayout(view);
    m_label = new QLabel(view);
    m_label->setObjectName(QStringLiteral("placeholderLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // Text at 55% opacity and 1.2 times the font's size, e.g. 13 points become 15.6.
    QPalette palette = m_label->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.55);
    palette.setColor(QPalette::WindowText, text);
    m_label->setPalette(palette);
    QFont font = m_label->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    m_label->setFont(font);
    layout->addWidget(m_label);
    setView(view);
    update();
}

void DestinationPlaceholderViewController::setRepresentedObject(const QVariant &object)
{
    QVViewController::setRepresentedObject(object);
    update();
}

void DestinationPlaceholderViewController::update()
{
    // Null until loadView runs, and setRepresentedObject may come first.
    if (m_label)
        m_label->setText(message());
}
