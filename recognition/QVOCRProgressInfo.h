#pragma once
// One progress report of a running recognition, handed to the OCR job's delegate.

#include <QVariant>

struct QVOCRProgressInfo {
    double progress = 0; // percent done (0 to 100) when the engine asked
    int words = 0;       // the word count the engine passed to its cancel check
    QVariant uid;        // free for the delegate; the driver leaves it unset
};
