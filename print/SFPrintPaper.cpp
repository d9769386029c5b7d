/*
 * Builds paper descriptions from the printing layer's page sizes: each paper holds a key name, a
 * display name and its size in points, kept both upright and turned. The static lookups all go
 * through papersFromPageSizes, which drops invalid sizes and keys the rest by page-size key.
 * defaultPaper asks the default printer and falls back on the locale, papers lists the standard
 * sizes other than Custom, and a printer's list comes from its supported sizes. Copies duplicate
 * the private data, so no two papers share state.
 */
#include "print/SFPrintPaper.h"

#include <QLocale>
#include <QPageSize>
#include <QPrinterInfo>

class SFPrintPaperPrivate {
public:
    QString name;
    QString displayName;
    QSizeF size;
    QSizeF landscapeSize;
};

namespace {
// Whole points, as the PDF writer stores page sizes, so that a paper's pages come out as given.
SFPrintPaper paperFromPageSize(const QPageSize &pageSize)
{
    // The page-size key becomes the name and the localised page-size name the display name; the
    // constructor then orders the sides through setSize.
    return SFPrintPaper(pageSize.key(), pageSize.name(), QSizeF(pageSize.sizePoints()));
}

QMap<QString, SFPrintPaper> papersFromPageSizes(const QList<QPageSize> &pageSizes)
{
    QMap<QString, SFPrintPaper> papers;
    for (const QPageSize &pageSize : pageSizes) {
        // Invalid sizes are skipped; a later size with the same key replaces the earlier one in
        // the map.
        if (pageSize.isValid())
            papers.insert(pageSize.key(), paperFromPageSize(pageSize));
    }
    return papers;
}
} // namespace

SFPrintPaper::SFPrintPaper() : d(std::make_unique<SFPrintPaperPrivate>()) {}

// Delegates to the default constructor first so that d exists before the fields are set.
SFPrintPaper::SFPrintPaper(const QString &name, const QString &displayName, const QSizeF &size) : SFPrintPaper()
{
    d->name = name;
    d->displayName = displayName;
    // Goes through setSize so that size and landscapeSize are derived together instead of storing
    // the size as given.
    setSize(size);
}

// Gives the copy its own private object holding the same values.
SFPrintPaper::SFPrintPaper(const SFPrintPaper &other) : d(std::make_unique<SFPrintPaperPrivate>(*other.d)) {}

// Copies the values into this paper's existing private object; d itself is never replaced.
SFPrintPaper &SFPrintPaper::operator=(const SFPrintPaper &other)
{
    *d = *other.d;
    return *this;
}

SFPrintPaper::~SFPrintPaper() = default;

QString SFPrintPaper::name() const
{
    return d->name;
}
void SFPrintPaper::setName(const QString &name)
{
    d->name = name;
}
QString SFPrintPaper::displayName() const
{
    return d->displayName;
}
QSizeF SFPrintPaper::size() const
{
    return d->size;
}
QSizeF SFPrintPaper::landscapeSize() const
{
    return d->landscapeSize;
}
// Changes only the turned size; a later setSize overwrites it.
void SFPrintPaper::setLandscapeSize(const QSizeF &size)
{
    d->landscapeSize = size;
}

void SFPrintPaper::setSize(const QSizeF &size)
{
    // Example: 842 x 595 gives size 595 x 842 and landscapeSize 842 x 595; a square gives the same
    // size twice.
    const double small = qMin(size.width(), size.height());
    const double large = qMax(size.width(), size.height());
    d->size = QSizeF(small, large);
    d->landscapeSize = QSizeF(large, small);
}

QString SFPrintPaper::description() const
{
    // Starts with the object's address in hexadecimal, followed by the name, the display name in
    // brackets and the portrait size.
    const QString base = QStringLiteral("<SFPrintPaper: 0x%1>").arg(quintptr(this), 0, 16);
    const QString size = QStringLiteral("{%1, %2}").arg(d->size.width()).arg(d->size.height());
    return QStringLiteral("%1 %2 (%3) %4").arg(base, d->name, d->displayName, size);
}

SFPrintPaper SFPrintPaper::defaultPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // A printer whose default size is invalid counts as no printer.
    if (!printer.isNull() && printer.defaultPageSize().isValid())
        return paperFromPageSize(printer.defaultPageSize());
    // The imperial US measurement system picks Letter; every other system picks A4.
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    return paperFromPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
}

std::optional<QMap<QString, SFPrintPaper>> SFPrintPaper::papers()
{
    // Without a printer at hand the generic list is every standard size the printing layer knows.
    QList<QPageSize> pageSizes;
    // Walks every page-size id up to LastPageSize and leaves out Custom.
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        if (QPageSize::PageSizeId(id) != QPageSize::Custom)
            pageSizes.append(QPageSize(QPageSize::PageSizeId(id)));
    }
    // Answers a map in every case; it is empty only if no standard size is valid.
    return papersFromPageSizes(pageSizes);
}

std::optional<SFPrintPaper> SFPrintPaper::paperNamed(const QString &name)
{
    const std::optional<QMap<QString, SFPrintPaper>> all = papers();
    // Unknown names give nullopt; the whole list is rebuilt on each call.
    if (!all || !all->contains(name))
        return std::nullopt;
    return all->value(name);
}

std::optional<QMap<QString, SFPrintPaper>> SFPrintPaper::paperSizesAndNamesForPrinter(const QString &printerName)
{
    // The first available printer whose name matches, ignoring case, supplies its supported sizes,
    // so the map may be empty.
    const QStringList names = QPrinterInfo::availablePrinterNames();
    for (const QString &name : names) {
        if (name.compare(printerName, Qt::CaseInsensitive) == 0)
            return papersFromPageSizes(QPrinterInfo::printerInfo(name).supportedPageSizes());
    }
    return std::nullopt;
}
