#pragma once
// One posted notification: its name, the object it is about (invalid when none) and extra values.

#include <QString>
#include <QVariant>
#include <QVariantMap>

struct QVNotification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};
