#pragma once
// The palette of tokens beside the template fields: shows each token by its title, offers no menus, takes no
// focus and cannot be edited; a token is dragged out of it (or copied) as a copy.

#include "window/settings/QVTokenSettingsField.h"

class QVTokenSettingsReadOnlyField : public QVTokenSettingsField {
    Q_OBJECT
public:
    explicit QVTokenSettingsReadOnlyField(QWidget *parent = nullptr);

    QString displayStringForRepresentedObject(const QVariant &element) const override;
    bool hasMenuForRepresentedObject(const QVariant &element) const override;

protected:
    bool dragsTokensOut() const override { return true; }
};
