#pragma once
// Writing whole: QIODevice::write may take only part of the bytes when the disk fills, and reports no error for
// that part; a caller that commits then keeps a cut file, and one that checks the count reports "Unknown error".

#include <QByteArray>
#include <QIODevice>

namespace qv {
// Writes the bytes whole into the open device. A write the disk cut short is tried again, so that its cause ("No
// space left on device") is the device's errorString(). False on failure.
bool writeAll(QIODevice &device, const QByteArray &bytes);
} // namespace qv
