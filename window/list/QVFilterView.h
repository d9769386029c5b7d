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
    // The width of the visible buttons as they stand, side by side.
    int buttonsWidth() const;
    // Has the view that hosts the bar keep room for the buttons as they stand, so that no name is cut (German
    // names are longer than English ones). Called while each button shows its own name.
    void holdRoomForButtons();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
