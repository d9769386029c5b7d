#pragma once
// The preview widget put into a scroll area: paints a document view's pages at one point per pixel and
// follows its size as pages arrive.

#include <QPointer>
#include <QWidget>

class SFPrintDocumentView;

namespace pagewell {

class DocumentCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DocumentCanvas(SFPrintDocumentView *view, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void followFrame();

    QPointer<SFPrintDocumentView> m_view;
};

} // namespace pagewell
