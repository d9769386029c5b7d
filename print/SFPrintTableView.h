#pragma once
// A plain view with nothing of its own, kept for clients that group the rows of a page under one view.

#include "print/SFPrintView.h"

class PAGEWELL_EXPORT SFPrintTableView : public SFPrintView {
public:
    explicit SFPrintTableView(const QRectF &frame = QRectF());
    ~SFPrintTableView() override;
};

// The elements from `index` to the end; empty when the index is at or past the end. A negative index counts
// as the start.
template <typename List> List SFPrintSubArrayFromIndex(const List &list, qsizetype index)
{
    if (index >= list.size())
        return List();
    return list.mid(index < 0 ? 0 : index);
}
