#pragma once
// The base of every view controller. Made in two phases: the constructor, then configure() (through qv::make or
// the class registry), because a base constructor cannot reach a subclass's override. The view is made on first
// use from the window layout named after the class (":/layouts/<ClassName>.ui") or, without one, as an empty
// QVView; the controller owns it, and follows it into the action chain right after it. The layout's bindings
// ("bind.value" and its options, see QVBinding::bindLayout) are made against the controller, so a key path such as
// "representedObject.grossAmount" follows the represented object. It reaches the open library through `library`.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class QWidget;
class QVOrdaloLibrary;

class QVViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QVariant representedObject READ representedObject WRITE setRepresentedObject NOTIFY representedObjectChanged)
public:
    explicit QVViewController(QObject *parent = nullptr);
    ~QVViewController() override;

    // The second phase of creation; the base has nothing to do.
    virtual void configure() {}

    // The view, loaded on first use.
    QWidget *view();
    QWidget *viewIfLoaded() const { return m_view.data(); }
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Takes the view over (the previous one is destroyed).
    void setView(QWidget *view);

    // The layout the view is loaded from; the class name unless a subclass says otherwise.
    virtual QString layoutName() const;

    QVariant representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant &object);

    // The open library (the first document of the library controller); null when none is open.
    QVOrdaloLibrary *library() const;

    // The controller whose view the widget is; null for any other widget.
    static QVViewController *controllerOfView(const QWidget *view);

signals:
    void representedObjectChanged();

protected:
    // Makes the view; the default loads the layout or an empty QVView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Told when the view is shown or hidden (in or out of a window, or a window shown or hidden).
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    QVariant m_representedObject;
};

namespace qv {
// A new controller of a kit class, configured: the C++ form of the two-phase creation.
template <class T, class... Args> std::unique_ptr<T> make(Args &&...args)
{
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    object->configure();
    return object;
}
} // namespace qv
