#pragma once
// What the destination view shows while no real controller of the wanted class is registered, and while the
// library is empty: a centred message. The document list replaces it by registering its own classes.

#include "gui/widgets/QVViewController.h"

class QLabel;

class DestinationPlaceholderViewController : public QVViewController {
    Q_OBJECT
public:
    // `standsFor`: the class it stands in for ("QVPlaceholderViewController" shows the empty-library message).
    explicit DestinationPlaceholderViewController(const QString &standsFor = {}, QObject *parent = nullptr);
    QString standsFor() const { return m_standsFor; }
    QString message() const;
    void setRepresentedObject(const QVariant &object) override;

protected:
    void loadView() override;

private:
    void update();

    QString m_standsFor;
    QLabel *m_label = nullptr;
};
