#include "window/list/QVPlaceholderViewController.h"

#include "kit/QVAssert.h"
#include "kit/QVLocalize.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QWidget>

void QVPlaceholderViewController::viewDidLoad()
{
    m_textField = view()->findChild<QLabel *>(QStringLiteral("textField"));
    m_sublineTextField = view()->findChild<QLabel *>(QStringLiteral("sublineTextField"));
    QVAssertMsg(m_textField, QStringLiteral("Expected NSTextField %1").arg(QStringLiteral("textField")));
    QVAssertMsg(m_sublineTextField,
                QStringLiteral("Expected NSTextField (subline) %1").arg(QStringLiteral("sublineTextField")));
}

void QVPlaceholderViewController::doOpenHelpPage(QObject *sender)
{
    Q_UNUSED(sender)
    const QUrl url(qv::localize(QStringLiteral("https://ordalo.app/help/import")));
    if (url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}
