#pragma once
// A split view of exactly two panes with a 1-point divider in the divider colour. Its layout carries the panes'
// limits ("minleft"/"mintop", "maxleft"/"maxtop", "minright"/"minbottom", "maxright"/"maxbottom") and "fixRight"
// (the second pane keeps its size when the view is resized). Vertical means side by side, the first pane left;
// horizontal, one above the other, the first pane on top. Sizes are points (pixels) along the split.
//
// Effective limits: a limit left at 0 follows from the other pane's opposite limit (minLeft = total − maxRight,
// and so on), never below 0; without any limit each pane may take the total.

#include "gui/widgets/LayoutObject.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;

class QVSplitView : public QWidget, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical)
    Q_PROPERTY(double minLeft READ storedMinLeft WRITE setMinLeft)
    Q_PROPERTY(double maxLeft READ storedMaxLeft WRITE setMaxLeft)
    Q_PROPERTY(double minRight READ storedMinRight WRITE setMinRight)
    Q_PROPERTY(double maxRight READ storedMaxRight WRITE setMaxRight)
    Q_PROPERTY(bool fixRight READ fixRight WRITE setFixRight)
public:
    explicit QVSplitView(QWidget *parent = nullptr);

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    static constexpr int dividerThickness() { return 1; }

    double storedMinLeft() const { return m_minLeft; }
    double storedMaxLeft() const { return m_maxLeft; }
    double storedMinRight() const { return m_minRight; }
    double storedMaxRight() const { return m_maxRight; }
    void setMinLeft(double value) { m_minLeft = value; }
    void setMaxLeft(double value) { m_maxLeft = value; }
    void setMinRight(double value) { m_minRight = value; }
    void setMaxRight(double value) { m_maxRight = value; }
    bool fixRight() const { return m_fixRight; }
    void setFixRight(bool fix) { m_fixRight = fix; }

    // The effective limits.
    double minLeft() const;
    double maxLeft() const;
    double minRight() const;
    double maxRight() const;

    // The first and second pane: the first two child widgets; null while missing.
    QWidget *pane(int index) const;
    // Width when vertical, else height.
    int total() const;
    int paneSize(int index) const;
    // Where the divider stands: the first pane's size.
    int position() const { return paneSize(0); }
    // Moves the divider there as the program asks (no limits); the panes follow.
    virtual void setPosition(double position);
    // Where a drag of the divider to that coordinate puts it: within the first pane's limits, the minimum
    // winning over the maximum.
    double constrainedPosition(double proposed) const;
    QRect dividerRect() const;

    // The resizing rule: both panes clamped to their limits, then laid out.
    void resizeSubviewsWithOldSize(const QSize &oldSize);
    // Lays the two panes out around the divider.
    virtual void updateSplitview();

    void setLayoutAttribute(const QString &key, const QVariant &value) override;
    void awakeFromLayout() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void setPaneSize(int index, int size);
    // The divider was dragged to the coordinate, or double-clicked.
    virtual void dividerDragged(double coordinate);
    virtual void dividerDoubleClicked() {}

private:
    friend class SplitHandle;
    QWidget *m_handle = nullptr;
    bool m_vertical = true;
    double m_minLeft = 0;
    double m_maxLeft = 0;
    double m_minRight = 0;
    double m_maxRight = 0;
    bool m_fixRight = false;
};

// A split view whose second pane collapses and expands through a toggle button or a double click on the
// divider, and remembers where the divider stood. The toggle button (outlet "toggleButton", by object name)
// shows the collapsed state; the group view ("toggleGroupView") is shown only while collapsed.
class QVSplitViewCollapsable : public QVSplitView {
    Q_OBJECT
    Q_PROPERTY(QString toggleButton READ toggleButtonName WRITE setToggleButtonName)
    Q_PROPERTY(QString toggleGroupView READ toggleGroupViewName WRITE setToggleGroupViewName)
public:
    using QVSplitView::QVSplitView;

    // The second pane is collapsed, or the first pane takes the whole length of the split.
    bool isCollapsed() const;
    double lastDividerPosition() const { return m_lastDividerPosition; }

    void setToggleButton(QAbstractButton *button);
    QAbstractButton *toggleButton() const;
    void setToggleGroupView(QWidget *view) { m_toggleGroupView = view; }
    QWidget *toggleGroupView() const { return m_toggleGroupView.data(); }
    QString toggleButtonName() const { return m_toggleButtonName; }
    void setToggleButtonName(const QString &name) { m_toggleButtonName = name; }
    QString toggleGroupViewName() const { return m_toggleGroupViewName; }
    void setToggleGroupViewName(const QString &name) { m_toggleGroupViewName = name; }

    void setPosition(double position) override;
    void updateSplitview() override;
    void updateToggle();
    void awakeFromLayout() override;

public slots:
    // The toggle button's action: collapses, or expands to the remembered place.
    void doToggleCollapse(QObject *sender = nullptr);

protected:
    void dividerDoubleClicked() override { doToggleCollapse(); }

private:
    bool m_collapsed = false;
    double m_lastDividerPosition = 0;
    QPointer<QObject> m_toggleButton;
    QPointer<QWidget> m_toggleGroupView;
    QString m_toggleButtonName;
    QString m_toggleGroupViewName;
};
