#pragma once
// The column editor's table: one row per column definition, a check box that shows or hides the column and its
// title, which the user can edit in place. Rows are reordered by dragging them between other rows under the
// private type "MyDataType"; a drop onto a row is refused.

#include <QAbstractTableModel>
#include <QVariantList>

class ColumnsConfigModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Shown = 0, Title = 1 };
    static inline const QString kMimeType = QStringLiteral("MyDataType");

    using QAbstractTableModel::QAbstractTableModel;

    QVariantList content() const { return m_content; }
    // Replaces every row; no change notice.
    void resetContent(const QVariantList &content);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // The user changed the set: a column shown or hidden, renamed or moved.
    void contentEdited(const QVariantList &content);

private:
    QVariantList m_content;
};
