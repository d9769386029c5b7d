#pragma once
// Checks property-list bytes before libplist parses them. libplist recurses once per nesting level, copies every
// shared reference of a binary list and reads some values it cannot hold as other values (a date past 2069 as
// 1932, "<integer>" overflow as -1, a bad "<real>" as 0). The check walks the data without recursion and refuses
// nesting or an expanded size (values or bytes) over the limits, cycles, texts holding NUL, and values the reader would
// change.

#include "kit/QVError.h"

#include <QByteArray>

class PropertyListCheck {
public:
    // Containers inside containers: the readers' own limit.
    static constexpr int kMaxDepth = 512;
    // Values of the list once shared references are expanded.
    static constexpr quint64 kMaxNodes = 1000000;
    // Bytes of text and data once shared references are expanded (a binary list can refer to one text many times).
    static constexpr quint64 kMaxExpandedBytes = quint64(128) * 1024 * 1024;

    // True when libplist may be given the data; false with `error` set otherwise.
    static bool check(const QByteArray &data, QVError *error);

    // Seconds from 2001 that libplist can hold as a date.
    static bool isDateInRange(double secondsSince2001);

private:
    static bool checkBinary(const QByteArray &data, QVError *error);
    static bool checkXml(const QByteArray &data, QVError *error);
};
