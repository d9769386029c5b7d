#pragma once
// A right click on an item view never changes its selection: the view's press would select the row under the
// pointer, so the press (and its release and double click) of the right button is taken before the view sees it.
// The view still gets the focus and its context menu, whose commands then act on the row clicked or on the
// selection, as its menu delegate decides.

#include <QObject>

class QAbstractItemView;

class RightClickKeepsSelection : public QObject {
    Q_OBJECT
public:
    // Installs the guard on the view's viewport; it lives as long as the view.
    static void install(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RightClickKeepsSelection(QAbstractItemView *view);
    QAbstractItemView *m_view;
};
