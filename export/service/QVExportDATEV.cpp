/*
 * Builds the DATEV package. begin takes the documents, and each writeSome call turns up to count
 * of them into ledger XML kept in memory. finish copies each stored PDF into a fresh temporary
 * folder under a free name, writes the matching ledger file and a document.xml index that lists
 * them, zips the folder's contents into the archive and removes the folder. The static write does
 * these steps in order in one call, and the split into steps lets the same work be spread over
 * several calls. A PDF that cannot be copied, or a file that cannot be written, is added to
 * missing and does not stop the package.
 */
#include "export/service/QVExportDATEV.h"

#include "export/service/ExportOptions.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/zip/ZipArchive.h"

#include "kit/Assert.h"
#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"
#include "kit/XmlText.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

namespace {

// The index's name; freeName never hands out a ledger name equal to it, ignoring case.
const QString kIndex = QStringLiteral("document.xml");

// Templates come from the Qt resources; nullopt when one is missing or does not parse as XML.
std::optional<QDomDocument> skeleton(const QString &name)
{
    QFile file(QStringLiteral(":/export/%1.xml").arg(name));
    QDomDocument xml;
    if (!file.open(QIODevice::ReadOnly) || !xml.setContent(&file))
        return std::nullopt;
    return xml;
}

QString day(const QDateTime &date)
{
    // The fixed en_US locale keeps the digits and format independent of the user's locale, and the
    // day is taken in local time.
    return QLocale(QStringLiteral("en_US")).toString(date.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

float asFloat(const QVDecimal &value)
{
    // Goes through the decimal's text. It is used only for zero tests and for the rounding
    // comparison in split.
    return value.toString().toFloat();
}

QDomElement textElement(QDomDocument &xml, const QString &name, const QString &text)
{
    QDomElement element = xml.createElement(name);
    // Names and titles come from documents and contacts: a control character in one would make the file unreadable.
    element.appendChild(xml.createTextNode(qv::xmlText(text)));
    return element;
}

// Written only when it reads back as well-formed XML, so a receiver never gets a file it refuses.
bool writeXML(const QByteArray &data, const QString &path)
{
    // Reads the data to its end first; hasError is true if anything along the way was not
    // well-formed.
    QXmlStreamReader check(data);
    while (!check.atEnd())
        check.readNext();
    if (check.hasError()) {
        QVLogError(QStringLiteral("DATEV file %1 not written: %2").arg(path, check.errorString()));
        return false;
    }
    AtomicSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && qv::writeAll(file, data) && file.commit();
}

// A PDF name in the package folder whose ledger name is free as well and is never the index's name.
QString freeName(const QDir &folder, const QString &wanted)
{
    // For example, with "Invoice.pdf" already in the folder, wanted "Invoice.pdf" gives "Invoice
    // 2.pdf" and its ledger "Invoice 2.xml". Wanted "document.pdf" skips n = 1 because its ledger
    // would be document.xml, so it gives "document 2.pdf". An empty base becomes "document" and an
    // empty suffix becomes "pdf".
    const QFileInfo info(wanted);
    const QString torso = info.completeBaseName().isEmpty() ? QStringLiteral("document") : info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("pdf") : info.suffix();
    // The loop ends because the folder holds only finitely many names.
    for (int n = 1;; ++n) {
        const QString base = n == 1 ? torso : QStringLiteral("%1 %2").arg(torso).arg(n);
        const QString ledger = base + QStringLiteral(".xml");
        if (ledger.compare(kIndex, Qt::CaseInsensitive) != 0 && !folder.exists(base + QLatin1Char('.') + suffix) &&
            !folder.exists(ledger))
            return base + QLatin1Char('.') + suffix;
    }
}

} // namespace

// Falls back from name to title, then uid, then the fixed word. The pieces qv::split gives are
// joined with hyphens and cut to 12 characters.
QString QVExportDATEV::invoiceId(const DocumentEntity &document)
{
    QString text = document.name();
    if (text.trimmed().isEmpty())
        text = document.value(QStringLiteral("title")).toString();
    if (text.trimmed().isEmpty())
        text = document.uid();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Unbekannt");
    return qv::split(text).join(QLatin1Char('-')).left(12);
}

// One share per tax line, gross = amount × (100 + rate) / rate, rounded to two digits; lines with
// a zero amount or rate are skipped. For gross 150.00 and a line of 19.00 at 19, the share is
// 119.00, and the rest of 31.00 is appended without a rate. For gross 119.00 and the same line,
// the share is within 0.05 of the rest, so it takes all of it and no remainder entry follows. For
// a positive gross this keeps the shares adding up to the gross.
QList<std::pair<QVDecimal, std::optional<QVDecimal>>> QVExportDATEV::split(const DocumentEntity &document)
{
    QList<std::pair<QVDecimal, std::optional<QVDecimal>>> shares;
    QVDecimal rest = document.gross().value_or(QVDecimal());
    for (const TaxValueEntity *line : document.taxValues()) {
        const QVDecimal amount = line->amount().value_or(QVDecimal());
        const QVDecimal rate = line->percent().value_or(QVDecimal());
        if (asFloat(amount) == 0 || asFloat(rate) == 0)
            continue;
        QVDecimal share = (amount * (QVDecimal(100) + rate) / rate).twoDigits();
        if (double(asFloat(share)) + 0.05 > double(asFloat(rest)))
            share = rest;
        rest = rest - share;
        shares.append({share, rate});
    }
    if (asFloat(rest) != 0)
        shares.append({rest, std::nullopt});
    return shares;
}

QDomElement QVExportDATEV::legderElementFromDoc(QDomDocument &xml, const DocumentEntity &document,
                                                const QVDecimal &amount, const std::optional<QVDecimal> &rate)
{
    // credit() picks receivable or payable here and customer or supplier for the sender's name
    // below.
    const bool income = document.credit();
    QDomElement ledger = xml.createElement(income ? QStringLiteral("accountsReceivableLedger")
                                                  : QStringLiteral("accountsPayableLedger"));
    ledger.appendChild(textElement(xml, QStringLiteral("date"), day(document.date())));
    ledger.appendChild(textElement(xml, QStringLiteral("amount"), amount.stringValueWithPeriod()));
    if (rate)
        ledger.appendChild(textElement(xml, QStringLiteral("tax"), rate->stringValueWithPeriod()));
    // Currency falls back to the document's default and then to EUR.
    QString currency = document.currencyCode();
    if (currency.isEmpty())
        currency = document.defaultCurrencyCode();
    if (currency.isEmpty())
        currency = QStringLiteral("EUR");
    ledger.appendChild(textElement(xml, QStringLiteral("currencyCode"), currency));
    ledger.appendChild(textElement(xml, QStringLiteral("invoiceId"), invoiceId(document)));
    const SenderEntity *sender = document.sender();
    if (sender && !sender->title().isEmpty())
        ledger.appendChild(textElement(xml, income ? QStringLiteral("customerName") : QStringLiteral("supplierName"),
                                       sender->title()));
    return ledger;
}

bool QVExportDATEV::write(const QList<DocumentEntity *> &documents, const QString &archive, QStringList *missing,
                          QVError *error)
{
    QVExportDATEV package;
    package.begin(documents);
    // Up to 500 documents per call, repeated until every document has been looked at.
    while (!package.done())
        package.writeSome(500);
    return package.finish(archive, missing, error);
}

void QVExportDATEV::begin(const QList<DocumentEntity *> &documents)
{
    // A new begin discards the entries of an earlier one.
    m_documents = documents;
    m_next = 0;
    m_entries.clear();
}

void QVExportDATEV::writeSome(qsizetype count)
{
    const QString generator = QStringLiteral("%1 %2 (%3)")
                                  .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                                       QStringLiteral(ORDALO_BUILD_NUMBER));
    for (qsizetype given = 0; given < count && !done(); ++given) {
        const DocumentEntity *document = m_documents.at(m_next++);
        const std::optional<QVDecimal> gross = document->gross();
        const QString pdf = DocumentFiles::pdfFilePath(*document);
        // Documents without a nonzero gross, a valid date or a stored PDF file get no entry. They
        // are only logged, not added to missing.
        if (!gross || asFloat(*gross) == 0 || !document->date().isValid() || pdf.isEmpty() ||
            !QFileInfo(pdf).isFile()) {
            QVLogInfo(QStringLiteral("Skip export of %1").arg(document->uid()));
            continue;
        }
        // Each document loads its own copy of the template. Without it, a debug build asserts and
        // the document is skipped.
        std::optional<QDomDocument> ledgerXML = skeleton(QStringLiteral("DATEV-Ledger-Template"));
        QVAssert(!!(ledgerXML));
        if (!ledgerXML)
            continue;
        QDomElement root = ledgerXML->documentElement();
        root.setAttribute(QStringLiteral("generator_info"), generator);
        root.setAttribute(QStringLiteral("generating_system"), kGeneratingSystem);
        QDomElement consolidate = ledgerXML->createElement(QStringLiteral("consolidate"));
        consolidate.setAttribute(QStringLiteral("consolidatedAmount"), gross->stringValueWithPeriod());
        consolidate.setAttribute(QStringLiteral("consolidatedDate"), day(document->date()));
        consolidate.setAttribute(QStringLiteral("consolidatedCurrencyCode"), document->currencyCode());
        for (const auto &[amount, rate] : split(*document))
            consolidate.appendChild(legderElementFromDoc(*ledgerXML, *document, amount, rate));
        root.appendChild(consolidate);
        // The entry keeps the PDF's place, the last path component of the promised name as the
        // wanted name, the credit flag, the month as yyyy-MM and the ledger bytes indented by 2.
        m_entries.append({DocumentFiles::pdfPlace(*document),
                          DocumentFiles::promisedFileName(*document).section(QLatin1Char('/'), -1), document->credit(),
                          QLocale(QStringLiteral("en_US"))
                              .toString(document->date().toLocalTime().date(), QStringLiteral("yyyy-MM")),
                          ledgerXML->toByteArray(2)});
    }
}

bool QVExportDATEV::finish(const QString &archive, QStringList *missing, QVError *error) const
{
    // A fresh temporary folder with a uuid-named subfolder; if either cannot be made, nothing is
    // written and error says so.
    const QString temporary = qv::qvNewEmptyTempFolder();
    const QString folder = temporary.isNull() ? QString() : QDir(temporary).filePath(qv::uuidShort());
    if (folder.isEmpty() || qv::qvMakeDirs(folder).isNull()) {
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("The package folder cannot be made")));
        return false;
    }
    const QDir package(folder);

    // Without the index template, the PDFs and ledgers are still written, but no document.xml is.
    std::optional<QDomDocument> index = skeleton(QStringLiteral("DATEV-Docs-Template"));
    const bool documentsXML = index.has_value();
    QVAssert(!!(documentsXML));
    QDomElement content;
    if (index) {
        QDomElement root = index->documentElement();
        root.setAttribute(QStringLiteral("generatingSystem"), kGeneratingSystem);
        QDomElement header = index->createElement(QStringLiteral("header"));
        header.appendChild(
            textElement(*index, QStringLiteral("date"),
                        QLocale(QStringLiteral("en_US"))
                            .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))));
        root.appendChild(header);
        content = index->createElement(QStringLiteral("content"));
        root.appendChild(content);
    }

    for (const Entry &entry : m_entries) {
        // Names are checked against the folder as it fills, so a name an earlier entry took is not
        // reused.
        const QString name = freeName(package, entry.wanted);
        // Read once through the package's folder: a link put at the stored file's name is not followed.
        if (!StoredFile::open(entry.pdf).copyTo(package.filePath(name))) {
            // Without its PDF a ledger would book a document the accountant cannot see.
            if (missing)
                missing->append(qv::localize(QStringLiteral("%1: the stored PDF cannot be copied")).arg(entry.wanted));
            continue;
        }
        // The ledger's name comes from the PDF's actual name, so the pair always share a base
        // name.
        const QString ledgerName = QFileInfo(name).completeBaseName() + QStringLiteral(".xml");
        if (index) {
            QDomElement item = index->createElement(QStringLiteral("document"));
            QDomElement extension = index->createElement(QStringLiteral("extension"));
            extension.setAttribute(QStringLiteral("xsi:type"), entry.income ? QStringLiteral("accountsReceivableLedger")
                                                                            : QStringLiteral("accountsPayableLedger"));
            // The names come from documents, so they pass through xmlText like the elements'
            // texts.
            extension.setAttribute(QStringLiteral("datafile"), qv::xmlText(ledgerName));
            QDomElement month = index->createElement(QStringLiteral("property"));
            month.setAttribute(QStringLiteral("value"), entry.month);
            month.setAttribute(QStringLiteral("key"), QStringLiteral("1"));
            QDomElement kind = index->createElement(QStringLiteral("property"));
            kind.setAttribute(QStringLiteral("value"), entry.income ? QStringLiteral("Ausgangsrechnungen")
                                                                    : QStringLiteral("Eingangsrechnungen"));
            kind.setAttribute(QStringLiteral("key"), QStringLiteral("3"));
            extension.appendChild(month);
            extension.appendChild(kind);
            QDomElement fileExtension = index->createElement(QStringLiteral("extension"));
            fileExtension.setAttribute(QStringLiteral("xsi:type"), QStringLiteral("File"));
            fileExtension.setAttribute(QStringLiteral("name"), qv::xmlText(name));
            item.appendChild(extension);
            item.appendChild(fileExtension);
            content.appendChild(item);
        }
        if (!writeXML(entry.ledger, package.filePath(ledgerName)) && missing)
            missing->append(qv::localize(QStringLiteral("%1: the ledger file cannot be written")).arg(ledgerName));
    }
    // Written after every entry, so the index holds all of their items.
    if (index && !writeXML(index->toByteArray(2), package.filePath(kIndex)) && missing)
        missing->append(qv::localize(QStringLiteral("%1 cannot be written")).arg(kIndex));

    // The return value is the zip's alone; parts that could not be written reach the caller only
    // through missing. The folder is removed whether or not zipping worked.
    const bool zipped = ZipArchive::writeFolderContents(folder, archive, error);
    qv::qvRemove(folder);
    // rmdir removes the temporary folder only once it is empty.
    QDir().rmdir(temporary);
    return zipped;
}
