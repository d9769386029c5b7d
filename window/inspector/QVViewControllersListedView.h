#pragma once
// The inspector's stack of panes: a vertical scroll view whose content holds the pane views top first without
// gaps, each as wide as the stack. The panes are made by class name through the class registry from their
// layouts and replaced as a whole; a name no class answers to leaves a gap, logged once per name, so a pane that
// is not built yet never takes the others down. Each pane gets the stack's represented object; a pane changing
// its own height changes its view's fixed height and the stack follows. Main thread.

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QVViewController;

class QVViewControllersListedView : public QWidget {
    Q_OBJECT
public:
    explicit QVViewControllersListedView(QWidget *parent = nullptr);
    ~QVViewControllersListedView() override;

    // Drops every pane (its represented object cleared first, so it lets go of its observers), then makes one
    // per name in order and hands each the object; the Tab order runs through the panes top to bottom. The focus
    // in a pane waits on this view meanwhile and goes to the widget of the same name in the new pane of that name.
    void setViewControllersByNames(const QStringList &names, const QVariant &representedObject);
    QList<QVViewController *> viewControllers() const;
    // The names of the panes made, in order.
    QStringList paneNames() const;
    QVViewController *paneController(const QString &name) const;

    QScrollArea *scrollView() const { return m_scroll; }
    QWidget *backgroundView() const { return m_background; }
    void scrollToTop();
    // The height each pane view has now, in order.
    QList<int> paneHeights() const;

    // The focus widgets of the panes in reading order (top to bottom, and left to right within a row).
    QList<QWidget *> focusOrder() const;

    // As wide as the panes need beside the scroll bar: the scroll area alone asks for no width, and a narrow
    // inspector cut its fields off at the right edge.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The stack's layout asking again (panes made, a row shown): the inspector learns the new least width.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clear();
    // Around a rebuild: the focus in a pane is held by this view, then given to the same widget of the new pane.
    void holdFocus();
    void returnFocus();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_background = nullptr;
    QVBoxLayout *m_stack = nullptr;
    std::vector<std::unique_ptr<QVViewController>> m_viewControllers;
    QStringList m_names;
    struct HeldFocus {
        QString pane;
        QString widget;
    };
    std::optional<HeldFocus> m_heldFocus;
    struct Request {
        QStringList names;
        QVariant representedObject;
    };
    std::optional<Request> m_pending;
    bool m_rebuilding = false;
    static QSet<QString> s_missingLogged;
};
