#pragma once
// The gross field of the amount pane: its text keeps clear of the 48 points on the right where the currency
// button sits, and the text cursor only shows over the text.

#include "gui/widgets/QVTextField.h"

class QVInfoGrossTextField : public QVTextField {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 48;
    explicit QVInfoGrossTextField(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
