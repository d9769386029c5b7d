#include "window/pdfview/QVPDFDetailViewController.h"

#include "kit/widgets/QVClassRegistry.h"
#include "kit/widgets/QVView.h"

#include <QSplitter>

QVPDFDetailViewController::~QVPDFDetailViewController()
{
    // The preview lets its document go before it is destroyed.
    if (m_pdfController)
        m_pdfController->setRepresentedObject({});
    if (m_infoController)
        m_infoController->setRepresentedObject({});
}

void QVPDFDetailViewController::viewDidLoad()
{
    m_pdfController = qv::make<QVPDFController>();
    m_pdfController->setTaxModeProvider([this] { return isTaxMode(); });
    connect(m_pdfController.get(), &QVPDFController::didMouseEnter, this, &QVPDFDetailViewController::didMouseEnter);
    connect(m_pdfController.get(), &QVPDFController::didMouseExit, this, &QVPDFDetailViewController::didMouseExit);
    connect(m_pdfController.get(), &QVPDFController::didClick, this, &QVPDFDetailViewController::didClick);
    connect(m_pdfController.get(), &QVPDFController::pointerInsideChanged, this,
            [this](bool inside) { m_pointerInside = inside; });
    if (auto *area = view()->findChild<QVView *>(QStringLiteral("pdfView")))
        area->setViewController(m_pdfController.get());
    const QString inspector = QStringLiteral("QVInfoViewController");
    if (QVClassRegistry::hasViewController(inspector))
        m_infoController = QVClassRegistry::makeViewController(inspector);
    if (auto *area = view()->findChild<QVView *>(QStringLiteral("infoView"))) {
        if (m_infoController)
            area->setViewController(m_infoController.get());
        else
            area->hide();
    }
    if (auto *split = view()->findChild<QSplitter *>(QStringLiteral("detailSplitView")))
        split->setStretchFactor(0, 1);
}

void QVPDFDetailViewController::setRepresentedObject(const QVariant &object)
{
    view();
    if (object == representedObject())
        return;
    QVViewController::setRepresentedObject(object);
    m_pdfController->setRepresentedObject(object);
    if (m_infoController)
        m_infoController->setRepresentedObject(object);
}
