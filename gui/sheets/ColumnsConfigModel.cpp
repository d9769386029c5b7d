/*
 * Presents a list of column definitions as a two-column table. Each definition is a map with
 * "hidden" and "title" entries: the first column shows a check box that is the inverse of
 * "hidden", the second an editable title. Every edit rewrites one map and emits contentEdited with
 * the whole list. A drag encodes the first dragged row number as a qint32 under kMimeType. A drop
 * between rows decodes it, reorders the list through ExportColumnCatalogue::moved and resets the
 * model.
 */
#include "gui/sheets/ColumnsConfigModel.h"

#include "export/service/ExportColumnCatalogue.h"

#include "kit/QVLocalize.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {
const QString kHidden = QStringLiteral("hidden");
const QString kTitle = QStringLiteral("title");

// The dragged row, or -1 when the data is not a drag of ours or names no row.
int draggedRow(const QMimeData *data, int rowCount)
{
    if (!data || !data->hasFormat(ColumnsConfigModel::kMimeType))
        return -1;
    QByteArray bytes = data->data(ColumnsConfigModel::kMimeType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    qint32 row = -1;
    stream >> row;
    // The stream status catches data too short to hold a qint32. Row numbers outside the current
    // list are refused as well.
    return stream.status() == QDataStream::Ok && row >= 0 && row < rowCount ? int(row) : -1;
}
} // namespace

void ColumnsConfigModel::resetContent(const QVariantList &content)
{
    beginResetModel();
    m_content = content;
    endResetModel();
}

int ColumnsConfigModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_content.size());
}

int ColumnsConfigModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ColumnsConfigModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_content.size())
        return {};
    const QVariantMap definition = m_content.at(index.row()).toMap();
    // A definition without "hidden" reads as false, so its column shows as checked.
    if (index.column() == Shown && role == Qt::CheckStateRole)
        return definition.value(kHidden).toBool() ? Qt::Unchecked : Qt::Checked;
    if (index.column() == Title && (role == Qt::DisplayRole || role == Qt::EditRole))
        return definition.value(kTitle).toString();
    return {};
}

bool ColumnsConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_content.size())
        return false;
    // toMap returns a copy, so the changed map is written back into the list below.
    QVariantMap definition = m_content.at(index.row()).toMap();
    // Any state other than Checked, partial included, marks the column hidden.
    if (index.column() == Shown && role == Qt::CheckStateRole)
        definition.insert(kHidden, value.toInt() != Qt::Checked);
    else if (index.column() == Title && role == Qt::EditRole)
        definition.insert(kTitle, value.toString());
    else
        return false;
    m_content[index.row()] = definition;
    emit dataChanged(index, index);
    // The full list goes out on every edit, after dataChanged, so the owner can store it as a
    // whole.
    emit contentEdited(m_content);
    return true;
}

Qt::ItemFlags ColumnsConfigModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space between and below rows; drops there must be allowed
    // for reordering to work.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The Shown cell is only a check box, and the Title cell only editable text.
    flags |= index.column() == Shown ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

QVariant ColumnsConfigModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Every section other than Shown gets the column-title label.
    return section == Shown ? qv::localize(QStringLiteral("Show")) : qv::localize(QStringLiteral("Column"));
}

QStringList ColumnsConfigModel::mimeTypes() const
{
    return {kMimeType};
}

QMimeData *ColumnsConfigModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // One row moves at a time: the first dragged one.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Only the first index's row is written, so a multi-row drag still moves a single row.
    stream << qint32(indexes.first().row());
    auto *data = new QMimeData;
    data->setData(kMimeType, bytes);
    return data;
}

// A copy: the model moves the row itself, so the view must not remove the source afterwards.
Qt::DropActions ColumnsConfigModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions ColumnsConfigModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

// A row equal to the list's size is the gap after the last row, so a column can be moved to the
// end.
bool ColumnsConfigModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                         const QModelIndex &parent) const
{
    // Between rows only: a drop onto a row comes with a valid parent and no row.
    return !parent.isValid() && row >= 0 && row <= m_content.size() && draggedRow(data, rowCount()) >= 0;
}

bool ColumnsConfigModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // canDropMimeData has already accepted the data, so from is a valid row here.
    const int from = draggedRow(data, rowCount());
    // A full reset rather than a row move: ExportColumnCatalogue::moved returns the whole
    // reordered list, given the dragged row and the gap it was dropped into.
    beginResetModel();
    m_content = ExportColumnCatalogue::moved(m_content, from, row);
    endResetModel();
    // Unlike resetContent, a drop is a user change, so it is reported.
    emit contentEdited(m_content);
    return true;
}
