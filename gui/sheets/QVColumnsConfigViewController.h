#pragma once
// The column editor that the export sheet and the report sheet share: a table of the column set in output
// order, where the user shows, hides, renames and reorders columns. The set handed in is merged into the
// catalogue; the set installed that way is not reported, every later change is (didChangeColConfig).

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QVariantList>

class QTableView;
class ColumnsConfigModel;

class QVColumnsConfigViewController : public QVViewController {
    Q_OBJECT
public:
    explicit QVColumnsConfigViewController(QObject *parent = nullptr);
    ~QVColumnsConfigViewController() override;

    // The stored set (nil on a library that never stored one) merged into the catalogue, installed unreported.
    void setColumns(const QVariant &stored, const QVariantList &catalogue);
    void setRepresentedObject(const QVariant &object) override;
    // The current set; the same list the table shows.
    QVariantList columns() const;
    // Replaces the set and reports it (after the first installation).
    void setContent(const QVariantList &content);

    // Puts the editor into the sheet's container, its table next after `previous` in the Tab order (a view added
    // later would come last, after the sheet's buttons).
    void embed(QWidget *container, QWidget *previous);

    QTableView *tableView() const { return m_tableView; }
    ColumnsConfigModel *model() const { return m_model; }

signals:
    void didChangeColConfig(const QVariantList &columns);

protected:
    void loadView() override;
    void viewDidAppear() override;

private:
    ColumnsConfigModel *m_model;
    QTableView *m_tableView = nullptr;
    bool m_initialized = false;
};
