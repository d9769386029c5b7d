#pragma once
// A web view that leaves drag-and-drop to its window: what is dragged over it or dropped on it is handled as if
// it were dragged over the window itself (the library window imports it), never by the page.

#include <QWebEngineView>

class QVWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit QVWebView(QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    // Answers what the window answers for entering: the window has no answer of its own for moves.
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
