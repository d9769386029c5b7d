/*
 * Sets up the compose sheet from its form, adds Post as the accepting default button and lists the
 * shared items by short name. The note edit is read through note and preset through setNote.
 */
#include "share/ShareDialog.h"

#include "ui_ShareDialog.h"

#include <QFileInfo>

ShareDialog::ShareDialog(const QStringList &items, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ShareDialog>())
{
    m_ui->setupUi(this);
    // Post is always enabled: an empty note is a valid note.
    m_post = m_ui->buttonBox->addButton(tr("Post"), QDialogButtonBox::AcceptRole);
    m_post->setDefault(true);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QStringList names;
    for (const QString &item : items)
        names.append(item.contains(u':') && !QFileInfo::exists(item) ? item : QFileInfo(item).fileName());
    m_ui->itemsLabel->setText(tr("Send to Ordalo: %1").arg(names.join(QStringLiteral(", "))));
    m_ui->noteEdit->setFocus();
}

ShareDialog::~ShareDialog() = default;

QString ShareDialog::note() const
{
    return m_ui->noteEdit->toPlainText();
}

void ShareDialog::setNote(const QString &note)
{
    m_ui->noteEdit->setPlainText(note);
}
