#pragma once
// The base of every service that works for one library: a weak reference to the library, and the
// registration of the service's observers tied to it (setting the library adds them, clearing it
// removes them). A service still bound when it is destroyed reports it.

#include <QObject>
#include <QPointer>

class QVOrdaloUtil : public QObject {
    Q_OBJECT
public:
    explicit QVOrdaloUtil(QObject *parent = nullptr);
    ~QVOrdaloUtil() override;

    QObject *library() const { return m_library.data(); }
    // Removes the old library's observers, stores the new one and adds its observers.
    void setLibrary(QObject *library);

protected:
    virtual void addObservers() {}
    virtual void removeObservers() {}
    // For destructors of services with observers: reports a still-bound service and unbinds it while
    // its own removeObservers can still run.
    void releaseLibrary();

private:
    QPointer<QObject> m_library;
};
