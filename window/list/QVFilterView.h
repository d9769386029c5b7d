#pragma once
// The filter bar's view: lines its visible buttons up from the left, each sized to its contents, 6 points
// apart; hidden ones take no room.

#include "gui/widgets/QVView.h"

class QVFilterView : public QVView {
    Q_OBJECT
public:
    explicit QVFilterView(QWidget *parent = nullptr);
    Q_INVOKABLE void updateLayout();
    QSize sizeHint() const override;
    // The width of the visible buttons side by side: whole, or each at its least width (its name elided).
    int buttonsWidth(bool least = false) const;
    // Has the view that hosts the bar keep room for every button at its least width, so that none is cut off at
    // the bar's edge however narrow the list is made. Called while each button shows its own name.
    void holdRoomForButtons();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
