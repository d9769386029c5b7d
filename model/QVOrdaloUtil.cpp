/*
 * Binds a service to one library: setLibrary swaps observer registrations around a weak pointer,
 * and releaseLibrary unbinds while the subclass's removeObservers can still run.
 */
#include "model/QVOrdaloUtil.h"

#include "kit/Assert.h"

QVOrdaloUtil::QVOrdaloUtil(QObject *parent) : QObject(parent) {}

QVOrdaloUtil::~QVOrdaloUtil()
{
    releaseLibrary();
}

void QVOrdaloUtil::setLibrary(QObject *library)
{
    if (m_library)
        removeObservers();
    m_library = library;
    if (m_library)
        addObservers();
}

void QVOrdaloUtil::releaseLibrary()
{
    QVAssertMsg(!m_library, QStringLiteral("!!(!self.library)"));
    if (m_library)
        setLibrary(nullptr);
}
