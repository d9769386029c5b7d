#pragma once
// Flat buttons drawn in a tint colour: a rounded outline, the title and image in the tint on white, or white on
// the tint while pressed. The confirm button uses the product colour and is inverted: white on the product
// colour at rest, the product colour on white while pressed. Disabled, the outline takes the disabled text
// colour.

#include "gui/widgets/LayoutObject.h"

#include <QIcon>
#include <QPushButton>

class QVTintButton : public QPushButton, public LayoutObject {
    Q_OBJECT
public:
    explicit QVTintButton(QWidget *parent = nullptr);

    // The desktop's selected-control colour.
    virtual QColor tintColor() const;
    virtual bool isInverted() const { return false; }
    // Inverted buttons look highlighted while not pressed.
    bool displayHighlighted() const { return isInverted() ? !isDown() : isDown(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_alternateIcon;
};

class QVConfirmTintButton : public QVTintButton {
    Q_OBJECT
public:
    using QVTintButton::QVTintButton;
    QColor tintColor() const override;
    bool isInverted() const override { return true; }
};
