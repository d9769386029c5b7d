#pragma once
// The compose sheet: the shared items, a note and the Post and Cancel buttons. Post accepts, Cancel rejects;
// the caller builds the package from the note.

#include <QDialog>
#include <QPushButton>

#include <memory>

namespace Ui {
class ShareDialog;
}

class ShareDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShareDialog(const QStringList &items, QWidget *parent = nullptr);
    ~ShareDialog() override;

    QString note() const;
    void setNote(const QString &note);
    QPushButton *postButton() const { return m_post; }

private:
    std::unique_ptr<Ui::ShareDialog> m_ui;
    QPushButton *m_post = nullptr;
};
