/*
 * Keeps the launcher's count label and sends it on the session bus as a launcher-entry Update
 * signal carrying "count" and "count-visible". setCount skips the send when the label is unchanged
 * and a send has already gone out, and the destructor clears a label that was published.
 */
#include "window/main/DockBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

DockBadge::DockBadge() = default;

DockBadge::~DockBadge()
{
    // A closed library leaves no count behind on the launcher.
    if (m_published && !m_label.isEmpty())
        publish(QString());
}

void DockBadge::setCount(qint64 count)
{
    // Zero and negative counts become the empty label, which hides the count; 5 becomes "5".
    const QString label = count < 1 ? QString() : QString::number(count);
    if (label == m_label && m_published)
        return;
    m_label = label;
    // A failed send never undoes an earlier success: m_published only ever turns true.
    m_published = publish(label) || m_published;
}

bool DockBadge::publish(const QString &label)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString desktop = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("com.morvask.ordalo")
                                                                         : QGuiApplication::desktopFileName();
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/com/morvask/ordalo/launcher"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // The label is parsed back into a number; the empty label parses to 0.
    const QVariantMap properties{{QStringLiteral("count"), qlonglong(label.toLongLong())},
                                 {QStringLiteral("count-visible"), !label.isEmpty()}};
    signal << QStringLiteral("application://%1.desktop").arg(desktop) << properties;
    return bus.send(signal);
}
