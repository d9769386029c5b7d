#pragma once
// The mark of a list that has the keyboard focus: an outline in the selection colour along the inside of its
// rows' area, shown while the list has the focus, so that a Tab into it (or Down from the search field) shows where
// the keys go, whether a row is selected or none. Drawn over the list by a widget that takes no input and does not
// scroll with the rows.

#include <QPointer>
#include <QWidget>

class QAbstractItemView;

class FocusMark : public QWidget {
    Q_OBJECT
public:
    // The mark of the view, made on first call; it lives as long as the view.
    static FocusMark *install(QAbstractItemView *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusMark(QAbstractItemView *view);
    void follow();

    QPointer<QAbstractItemView> m_view;
};
