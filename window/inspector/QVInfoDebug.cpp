/*
 * Fills the debug pane from the single shown document: its token string goes into the text view
 * and the features of each number found by the analysis into a table, rebuilt whenever the
 * represented object changes. The buttons start a new analysis through Reanalysis, the same way
 * except for the flag that forces OCR.
 */
#include "window/inspector/QVInfoDebug.h"

#include "window/inspector/Reanalysis.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"

#include "recognition/QVFoundElement.h"
#include "recognition/QVFoundNumber.h"

#include "kit/Coercion.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {
// A number entry is either a found element, whose own features are used, else those in its
// debugInfo, or a plain map carrying debugInfo.features; anything else gives an empty map.
QVariantMap featuresOf(const QVariant &entry)
{
    const auto number = std::dynamic_pointer_cast<QVFoundNumber>(qv::foundElement(entry));
    if (number)
        return !number->features.isEmpty() ? number->features
                                           : number->debugInfo.value(QStringLiteral("features")).toMap();
    return entry.toMap().value(QStringLiteral("debugInfo")).toMap().value(QStringLiteral("features")).toMap();
}
} // namespace

QTableWidget *QVInfoDebug::tableView() const
{
    return outlet<QTableWidget>("tableView");
}

QFont QVInfoDebug::defaultFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

QString QVInfoDebug::tokens() const
{
    const DocumentEntity *shown = document();
    return shown ? DocumentInfo::tokenString(*shown) : QString();
}

void QVInfoDebug::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (auto *button = outlet<QAbstractButton>("rescanButton"))
        connect(button, &QAbstractButton::clicked, this, [this] { doRescan(); });
    if (auto *button = outlet<QAbstractButton>("forceOCRButton"))
        connect(button, &QAbstractButton::clicked, this, [this] { doForceOCR(); });
    for (auto *text : view()->findChildren<QPlainTextEdit *>())
        text->setFont(defaultFont());
}

void QVInfoDebug::setRepresentedObject(const QVariant &object)
{
    InfoPane::setRepresentedObject(object);
    if (auto *text = outlet<QPlainTextEdit>("textView"))
        text->setPlainText(tokens());
    rebuildTable();
}

void QVInfoDebug::rebuildTable()
{
    QTableWidget *table = tableView();
    if (!table)
        return;
    // clear() removes the items and headers but keeps the counts, so rows and columns are reset
    // too, leaving an empty table when there is nothing to show.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(0);
    const DocumentEntity *shown = document();
    if (!shown)
        return;
    const QVariantMap info = DocumentInfo::infoObjectForKey(*shown, QStringLiteral("info")).toMap();
    const QVariantList numbers = info.value(QStringLiteral("numbers")).toList();
    if (numbers.isEmpty())
        return;
    // The columns come from the last number's features only: with three numbers and the last
    // holding "a" and "b", the table has 3 rows and the columns a and b; features only other
    // numbers carry are not shown, and missing ones leave their cells empty.
    const QVariantMap last = featuresOf(numbers.constLast());
    if (last.isEmpty())
        return;
    // QVariantMap keeps its keys sorted.
    const QStringList names = last.keys();
    table->setColumnCount(int(names.size()));
    table->setHorizontalHeaderLabels(names);
    table->setRowCount(int(numbers.size()));
    for (int column = 0; column < names.size(); ++column)
        table->setColumnWidth(column, kColumnWidth);
    for (int row = 0; row < numbers.size(); ++row) {
        const QVariantMap features = featuresOf(numbers.at(row));
        for (int column = 0; column < names.size(); ++column)
            if (const QVariant value = features.value(names.at(column)); value.isValid())
                table->setItem(row, column, new QTableWidgetItem(qv::toString(value)));
    }
}

void QVInfoDebug::doRescan(QObject *)
{
    // The second argument is the force-OCR flag, false here and true in doForceOCR; the dialog is
    // parented to the pane's window when the view is loaded.
    if (DocumentEntity *shown = document())
        Reanalysis::askAndStart(*shown, false, viewIfLoaded() ? viewIfLoaded()->window() : nullptr);
}

void QVInfoDebug::doForceOCR(QObject *)
{
    if (DocumentEntity *shown = document())
        Reanalysis::askAndStart(*shown, true, viewIfLoaded() ? viewIfLoaded()->window() : nullptr);
}
