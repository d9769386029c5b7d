#pragma once
// The filter bar's view: lines its visible buttons up from the left, each sized to its contents, 6 points
// apart; hidden ones take no room.

#include "widgets/QVView.h"

class QVFilterView : public QVView {
    Q_OBJECT
public:
    explicit QVFilterView(QWidget *parent = nullptr);
    Q_INVOKABLE void updateLayout();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
