#pragma once
// The base window controller: owns its window, made on first use from the window layout named after the class
// (its root a QVWindow, or any widget, which then becomes the content of a plain QVWindow); carries a
// represented object and the library its window works on. Two-phase creation like the view controllers.

#include <QObject>
#include <QPointer>
#include <QVariant>

class QVOrdaloLibrary;
class QVWindow;

class QVWindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QVariant representedObject READ representedObject WRITE setRepresentedObject NOTIFY representedObjectChanged)
public:
    explicit QVWindowController(QObject *parent = nullptr);
    ~QVWindowController() override;

    virtual void configure() {}

    QVWindow *window();
    QVWindow *windowIfLoaded() const { return m_window.data(); }
    // Takes the window over (the previous one is destroyed).
    void setWindow(QVWindow *window);
    virtual QString layoutName() const;
    void showWindow();

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object)
    {
        m_representedObject = object;
        emit representedObjectChanged();
    }
    // Weak: null once the library is gone.
    QVOrdaloLibrary *library() const;
    void setLibrary(QVOrdaloLibrary *library);

signals:
    void representedObjectChanged();

protected:
    virtual void loadWindow();
    virtual void windowDidLoad() {}

private:
    QPointer<QVWindow> m_window;
    QVariant m_representedObject;
    QPointer<QObject> m_library;
};
