/*
 * A view that passes its frame to the base and adds nothing.
 */
#include "print/SFPrintTableView.h"

SFPrintTableView::SFPrintTableView(const QRectF &frame) : SFPrintView(frame) {}

SFPrintTableView::~SFPrintTableView() = default;
