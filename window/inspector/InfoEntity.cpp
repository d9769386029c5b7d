/*
 * Wires the pane's "comboBox" outlet to the inspected documents while the pane has them. The box
 * lists the library's category or sender array controller, is bound to the matching key path, and
 * its action hands the edited text to doSetValue. removeObservers and the destructor clear the
 * action, the list and the binding again.
 */
#include "window/inspector/InfoEntity.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVComboBox.h"

#include "model/QVOrdaloLibrary.h"

#include "kit/String.h"

#include <QLineEdit>

// Only the exact name "QVInfoCategory" gives a category pane; any other name gives a sender pane.
InfoEntity::InfoEntity(const QString &name)
    : InfoPane(name),
      m_keyPath(name == QLatin1String("QVInfoCategory") ? QStringLiteral("category") : QStringLiteral("sender"))
{
}

InfoEntity::~InfoEntity()
{
    if (QVComboBox *box = comboBox()) {
        box->setArrayController(nullptr);
        box->setRepresentedObject(nullptr, {});
    }
}

QVComboBox *InfoEntity::comboBox() const
{
    return outlet<QVComboBox>("comboBox");
}

void InfoEntity::addObservers()
{
    QVComboBox *box = comboBox();
    if (!box)
        return;
    QVOrdaloLibrary *owner = documents()->library();
    // Without a library the box gets no list but is still bound and still acts.
    box->setArrayController(!owner                                   ? nullptr
                            : m_keyPath == QLatin1String("category") ? owner->categoriesArrayController()
                                                                     : owner->sendersArrayController());
    box->setRepresentedObject(documents(), m_keyPath);
    box->setAction([this](QVComboBox *control) { doSetValue(control); });
}

void InfoEntity::removeObservers()
{
    if (QVComboBox *box = comboBox()) {
        box->setAction({});
        box->setArrayController(nullptr);
        box->setRepresentedObject(nullptr, {});
    }
}

void InfoEntity::doSetValue(QVComboBox *control)
{
    InspectedDocuments *shown = documents();
    if (!shown || !control)
        return;
    const QString text = qv::strip(control->lineEdit()->text());
    if (m_keyPath == QLatin1String("category"))
        shown->setCategory(text);
    else
        shown->setSender(text);
}
