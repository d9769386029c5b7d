#pragma once
// The base view: configured from its window layout (background colour, corner radius, border lines, alpha),
// localised with everything inside it once loaded, asks a delegate for its context menu, and hosts at most one
// child view controller, whose view fills it. The controller owns its view; the view only refers to it.

#include "gui/widgets/LayoutObject.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QContextMenuEvent;
#include "gui/widgets/QVViewController.h"
#include <QMenu>

// Asked by views and the program's tables for a context menu, and told when it closed.
class QVMenuDelegate {
public:
    virtual ~QVMenuDelegate() = default;
    // The menu for the view and event (null: no menu); nothing when the delegate leaves the view's own menu.
    virtual std::optional<QMenu *> menuForView(QWidget *view, QContextMenuEvent *event)
    {
        Q_UNUSED(view)
        Q_UNUSED(event)
        return std::nullopt;
    }
    virtual void didCloseMenu(QMenu *menu, QContextMenuEvent *event)
    {
        Q_UNUSED(menu)
        Q_UNUSED(event)
    }
};

class QVView : public QWidget, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(QString localizationPrefix READ localizationPrefix WRITE setLocalizationPrefix)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(bool borderTop READ borderTop WRITE setBorderTop)
    Q_PROPERTY(bool borderBottom READ borderBottom WRITE setBorderBottom)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
public:
    explicit QVView(QWidget *parent = nullptr);
    ~QVView() override;

    // The six-digit form of a colour text ("#abc" → "aabbcc"); null for any other length.
    static QString normalizeColorHexString(const QString &text);
    // The colour of a text of hexadecimal digits with that alpha; invalid (no colour) for a bad text.
    static QColor colorFromHexString(const QString &text, double alpha);

    QString localizationPrefix() const { return m_localizationPrefix; }
    void setLocalizationPrefix(const QString &prefix) { m_localizationPrefix = prefix; }
    // Invalid: no background.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    bool borderTop() const { return m_borderTop; }
    void setBorderTop(bool on);
    bool borderBottom() const { return m_borderBottom; }
    void setBorderBottom(bool on);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // The view's alpha value (its own drawing and its children's).
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    // Hosts the controller's view as the only child at the full size; null hosts none. Setting the hosted one
    // again does nothing; the previous one gets its represented object cleared.
    void setViewController(QVViewController *controller);
    QVViewController *viewController() const { return m_viewController.data(); }

    void setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject);
    QVMenuDelegate *menuDelegate() const;
    // The view's own context menu (not owned).
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu.data(); }
    // The delegate's menu when it gives one, else the view's own.
    QMenu *menuForEvent(QContextMenuEvent *event);

    void setLayoutAttribute(const QString &key, const QVariant &value) override;

protected:
    // Whether y grows downwards in the platform's sense; flips which edge each border flag draws.
    virtual bool isFlipped() const { return false; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void removeAllSubviews();

    QString m_localizationPrefix;
    QColor m_backgroundColor;
    bool m_borderTop = false;
    bool m_borderBottom = false;
    double m_cornerRadius = 0;
    double m_alpha = 1.0;
    QPointer<QVViewController> m_viewController;
    QPointer<QObject> m_menuDelegateObject;
    QVMenuDelegate *m_menuDelegate = nullptr;
    QPointer<QMenu> m_menu;
};

// A view whose y grows downwards in the platform's sense: the line switched on by borderTop lies along its
// bottom edge, the one of borderBottom along its top edge.
class QVViewFlipped : public QVView {
    Q_OBJECT
public:
    using QVView::QVView;

protected:
    bool isFlipped() const override { return true; }
};
