#pragma once
// The text shown for a row value that is neither text nor an image: its description.

#include <QString>
#include <QVariant>

namespace pagewell {
QString valueDescription(const QVariant &value);
}
