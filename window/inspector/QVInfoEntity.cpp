/*
 * Serves both the sender and the category panes: the pane's name picks the key path, which chooses
 * the library's array controller for the combo box's list and the property of the inspected
 * documents it shows and sets. The box's action passes the stripped text to setSender or
 * setCategory, which find or create the object.
 */
#include "window/inspector/QVInfoEntity.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVComboBox.h"

#include "model/QVOrdaloLibrary.h"

#include "kit/QVString.h"

#include <QLineEdit>

// Only the name "QVInfoCategory" gives "category"; every other name gives "sender".
QVInfoEntity::QVInfoEntity(const QString &name)
    : InfoPane(name),
      m_keyPath(name == QLatin1String("QVInfoCategory") ? QStringLiteral("category") : QStringLiteral("sender"))
{
}

// The box is detached from the controller and the documents, so neither can reach it after the
// pane is gone.
QVInfoEntity::~QVInfoEntity()
{
    if (QVComboBox *box = comboBox()) {
        box->setArrayController(nullptr);
        box->setRepresentedObject(nullptr, {});
    }
}

QVComboBox *QVInfoEntity::comboBox() const
{
    return outlet<QVComboBox>("comboBox");
}

void QVInfoEntity::addObservers()
{
    QVComboBox *box = comboBox();
    if (!box)
        return;
    QVOrdaloLibrary *owner = documents()->library();
    box->setArrayController(!owner                                   ? nullptr
                            : m_keyPath == QLatin1String("category") ? owner->categoriesArrayController()
                                                                     : owner->sendersArrayController());
    box->setRepresentedObject(documents(), m_keyPath);
    box->setAction([this](QVComboBox *control) { doSetValue(control); });
}

void QVInfoEntity::removeObservers()
{
    if (QVComboBox *box = comboBox()) {
        box->setAction({});
        box->setArrayController(nullptr);
        box->setRepresentedObject(nullptr, {});
    }
}

void QVInfoEntity::doSetValue(QVComboBox *control)
{
    InspectedDocuments *shown = documents();
    if (!shown || !control)
        return;
    // A blank text strips to empty, which removes the assignment.
    const QString text = qv::strip(control->lineEdit()->text());
    if (m_keyPath == QLatin1String("category"))
        shown->setCategory(text);
    else
        shown->setSender(text);
}
