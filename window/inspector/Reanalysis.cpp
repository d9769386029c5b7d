/*
 * Compares a stored document with the analysis recorded in its info, then starts the analysis
 * again, asking first when that would overwrite values. valuesOfTheUser rebuilds a
 * RecognitionResult from the "info" map and compares the date, gross, tax and currency with the
 * document's own values, giving the names of those that differ. askAndStart shows those names in a
 * warning sheet and calls start only when the user agrees. start resets the document, marks it
 * busy, saves, and hands its object ID to the library's import service.
 */
#include "window/inspector/Reanalysis.h"

#include "gui/widgets/QVAlert.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVUndoManager.h"
#include "model/TaxValueEntity.h"
#include "recognition/RecognitionResult.h"

#include "kit/Date.h"
#include "kit/QVLocalize.h"

#include <algorithm>

namespace {
// Two missing values are equal and one missing beside one present differ, so a missing amount
// never equals an amount of zero.
bool sameAmount(const std::optional<QVDecimal> &a, const std::optional<QVDecimal> &b)
{
    if (!a || !b)
        return !a == !b;
    return *a == *b;
}

// The lines as text pairs in one order, for comparing them whatever order they were made in.
QStringList taxLineKeys(const QList<QPair<std::optional<QVDecimal>, std::optional<QVDecimal>>> &lines)
{
    // Each line becomes "percent|amount", with "-" for a missing part; sorting the keys lets equal
    // lists compare equal, and a line given twice must appear twice on both sides.
    QStringList keys;
    for (const auto &[percent, amount] : lines)
        keys.append((percent ? percent->toString() : QStringLiteral("-")) + u'|' +
                    (amount ? amount->toString() : QStringLiteral("-")));
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

QStringList Reanalysis::valuesOfTheUser(const DocumentEntity &document)
{
    // When "info" is missing or is not a map, the recorded result stays empty, so every value the
    // document holds is counted as the user's.
    const QVariant recorded = DocumentInfo::infoObjectForKey(document, QStringLiteral("info"));
    const RecognitionResult found = recorded.typeId() == QMetaType::QVariantMap
                                        ? RecognitionResult::fromInfo(recorded.toMap())
                                        : RecognitionResult{};
    // What the analysis put into each field, as the import writes it.
    QStringList names;
    const QDateTime date = document.date();
    // Only the day is compared, so a different time on the same day is not a change; a date on one
    // side alone counts as a change.
    if (date.isValid() != found.date.isValid() || (date.isValid() && qv::dayStart(date) != qv::dayStart(found.date)))
        names.append(qv::localize(QStringLiteral("Date")));
    // A recognised gross of zero counts as none, so a document with no gross still matches an
    // analysis that found zero.
    if (!sameAmount(document.gross(), found.gross && !found.gross->isZero() ? found.gross : std::optional<QVDecimal>()))
        names.append(qv::localize(QStringLiteral("Gross")));
    QList<QPair<std::optional<QVDecimal>, std::optional<QVDecimal>>> lines, foundLines;
    for (const TaxValueEntity *line : document.taxValues())
        lines.append({line->percent(), line->amount()});
    for (const RecognitionResult::TaxLine &line : found.taxLines)
        foundLines.append({line.percent, line.amount});
    // A recognised tax that is NaN or zero counts as none, as the gross does above.
    const std::optional<QVDecimal> foundTax =
        found.tax && !found.tax->isNaN() && !found.tax->isZero() ? found.tax : std::optional<QVDecimal>();
    // Tax is named once, whether the total differs, the lines differ, or both.
    if (!sameAmount(document.tax(), foundTax) || taxLineKeys(lines) != taxLineKeys(foundLines))
        names.append(qv::localize(QStringLiteral("Tax")));
    // Without a recognised currency the document's default is expected; a document with no
    // currency of its own is never listed.
    const QString currency = found.currency.isEmpty() ? document.defaultCurrencyCode() : found.currency;
    if (!document.currencyCode().isEmpty() && document.currencyCode() != currency)
        names.append(qv::localize(QStringLiteral("Currency")));
    return names;
}

bool Reanalysis::start(DocumentEntity &document, bool forceOCR)
{
    auto *library = dynamic_cast<QVOrdaloLibrary *>(document.library());
    LibraryImportService *import = library ? library->importService() : nullptr;
    QVManagedObjectContext *context = document.managedObjectContext();
    // Returning here leaves the document as it was: nothing is reset, saved or queued.
    if (!import || !context)
        return false;
    // The reset and everything the analysis brings are one step: an Undo brings back the values the document had,
    // not the emptied ones. The changes made before stay a step of their own.
    context->processPendingChanges();
    // Without an undo manager the reset and the analysis still run, but without a named group.
    if (QVUndoManager *undo = library->undoManager())
        undo->beginLongGroup(qv::localize(QStringLiteral("Analyse Again")));
    DocumentFiles::resetForRescan(document);
    // Forced OCR sets the flag in the info and shows its own status text; otherwise only the
    // "Reanalyze" status is set.
    if (forceOCR) {
        // The operation reads the flag from the info and drops it once used.
        DocumentInfo::setInfoObjectForKey(document, true, QStringLiteral("forceOCR"));
        document.setValue(QStringLiteral("statusMessage"), qv::localize(QStringLiteral("Forced OCR")));
        document.setBusy(true);
    } else {
        document.setBusy(true);
        document.setValue(QStringLiteral("statusMessage"), qv::localize(QStringLiteral("Reanalyze")));
    }
    // A failed save is logged; the analysis is queued all the same and saves what it finds.
    qv::saveAndHandleError(*context);
    import->analyzePosition(document.objectID());
    return true;
}

bool Reanalysis::askAndStart(DocumentEntity &document, bool forceOCR, QWidget *window)
{
    // With no differing values there is nothing to lose, so no question is asked and the analysis
    // starts at once.
    if (const QStringList names = valuesOfTheUser(document); !names.isEmpty()) {
        QVAlert alert;
        alert.setAlertStyle(LibraryPresenter::Style::Warning);
        alert.setMessageText(qv::localize(QStringLiteral("Replace the values you entered?")));
        alert.setInformativeText(
            qv::localize(QStringLiteral("These values differ from what the analysis found: %1. Analysing again "
                                        "replaces them with what it finds now; Undo brings them back."))
                .arg(names.join(QStringLiteral(", "))));
        alert.addButtonWithTitle(qv::localize(QStringLiteral("Analyse Again")));
        alert.addButtonWithTitle(qv::localize(QStringLiteral("Cancel")));
        // Any answer but the first button, Cancel included, returns false before the document is
        // touched.
        if (alert.runModalSheetForWindow(window) != QVAlert::FirstButtonReturn)
            return false;
    }
    return start(document, forceOCR);
}
