#include "window/pdfview/QVPDFDetailViewController.h"

#include "kit/widgets/QVClassRegistry.h"
#include "kit/widgets/QVView.h"

#include <QSplitter>

#include <algorithm>

namespace {

// What the inspector's fields and its two buttons need side by side, and the width it starts with.
constexpr int kInspectorMinimumWidth = 240;
constexpr int kInspectorWidth = 300;
// Narrower than this a page is no longer readable, even scaled down.
constexpr int kPreviewMinimumWidth = 200;

} // namespace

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
    if (auto *area = view()->findChild<QVView *>(QStringLiteral("pdfView"))) {
        area->setViewController(m_pdfController.get());
        area->setMinimumWidth(kPreviewMinimumWidth);
    }
    const QString inspector = QStringLiteral("QVInfoViewController");
    if (QVClassRegistry::hasViewController(inspector))
        m_infoController = QVClassRegistry::makeViewController(inspector);
    auto *infoArea = view()->findChild<QVView *>(QStringLiteral("infoView"));
    if (infoArea) {
        if (m_infoController) {
            infoArea->setViewController(m_infoController.get());
            // The area hosts the inspector without a layout: it takes the inspector's least width itself, so
            // the splitter shrinks the preview, never cuts the inspector's fields and buttons off.
            const QWidget *inspector = m_infoController->view();
            infoArea->setMinimumWidth(std::max(inspector->minimumSizeHint().width(), kInspectorMinimumWidth));
        } else {
            infoArea->hide();
        }
    }
    if (auto *split = view()->findChild<QSplitter *>(QStringLiteral("detailSplitView"))) {
        // Extra width goes to the page; the inspector starts at its own width.
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        if (infoArea && m_infoController)
            split->setSizes({std::max(split->width() - kInspectorWidth, kPreviewMinimumWidth), kInspectorWidth});
    }
}

void QVPDFDetailViewController::viewDidAppear()
{
    // The pane that shows the detail places it by hand, so it does not learn the width the page and the
    // inspector need together; told, the window's splitter makes room for them instead of cutting them off.
    m_host = view()->parentWidget();
    if (m_host)
        m_host->setMinimumWidth(view()->minimumSizeHint().width());
}

void QVPDFDetailViewController::viewWillDisappear()
{
    if (m_host)
        m_host->setMinimumWidth(0);
    m_host = nullptr;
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
