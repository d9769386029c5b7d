#pragma once
// The right-hand pane of the library window while one document is selected: the document's PDF preview
// (QVPDFController) in its area "pdfView" of the pane's layout and, beside it in "infoView", the inspector when
// the program knows it by class name (the inspector lives above this folder's reach). The pane hands both the
// selected document and passes the preview's pointer reports on; the pick-up of values joins it here.
// Its represented object is the selected document's object id, as the list's array controller gives it.

#include "window/pdfview/QVPDFController.h"

#include "kit/widgets/QVViewController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVPDFDetailViewController : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    ~QVPDFDetailViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    QVPDFController *pdfController() const { return m_pdfController.get(); }
    QVViewController *infoController() const { return m_infoController.get(); }

    // YES while amounts are picked as tax; the pick-up decides, until then never.
    bool isTaxMode() const { return false; }
    bool isPointerInsideOfPDFView() const { return m_pointerInside; }

signals:
    // The preview's reports, with the found value.
    void didMouseEnter(const QVFoundElementPtr &element);
    void didMouseExit(const QVFoundElementPtr &element);
    void didClick(const QVFoundElementPtr &element);

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    // The pane the detail is shown in; it is given the detail's least width while the detail shows.
    QPointer<QWidget> m_host;
    std::unique_ptr<QVPDFController> m_pdfController;
    std::unique_ptr<QVViewController> m_infoController;
    bool m_pointerInside = false;
};
