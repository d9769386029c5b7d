#pragma once
// The table of the document list: rows are dragged out with a small picture that hangs below and to the right of
// the pointer, so the sidebar node (or the folder) the pointer is over stays in sight. The item view's own picture,
// the dragged rows at full width held where they were grabbed, covered the node under the pointer.

#include <QTableView>

class QDrag;

class DocumentTableView : public QTableView {
    Q_OBJECT
public:
    explicit DocumentTableView(QWidget *parent = nullptr);

    // The drag of the selected rows, not yet started; null without a selection or data to carry.
    QDrag *makeDrag();
    // The picture's least distance from the pointer, right and down.
    static constexpr int kPointerGap = 12;

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPixmap dragPicture(const QModelIndexList &rows) const;
};
