#pragma once
// A label that clicks pass through to what lies behind it; the layout attribute "raised" (or "shadow") gives its
// text the embossed look of a raised background style.

#include "gui/widgets/LayoutObject.h"

#include <QLabel>

class QVLabel : public QLabel, public LayoutObject {
    Q_OBJECT
public:
    explicit QVLabel(QWidget *parent = nullptr);
    // A null text shows "".
    void setStringValue(const QString &text) { setText(text.isNull() ? QString(QLatin1String("")) : text); }
    bool isRaised() const { return m_raised; }
    void setRaised(bool raised);

    void setLayoutAttribute(const QString &key, const QVariant &value) override;

private:
    bool m_raised = false;
};
