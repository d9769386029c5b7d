#pragma once
// The reference pane: the document's reference number; while it has none, the field shows the number that
// confirming will give it.

#include "window/inspector/InfoPane.h"

class QVTextField;

class QVInfoReference : public InfoPane {
    Q_OBJECT
public:
    QVTextField *textField() const;
    void setRepresentedObject(const QVariant &object) override;
};
