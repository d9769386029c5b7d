// The pasteboard: the reader of dropped URI lists (files, web addresses, "/" and "file:///" only, lists without
// a web address), the formats a copy writes, a paste into another library and into the same one, the internal
// list of a drag within the window, the files a drag offers, and an unreadable own format falling through.
#include "ImportServiceSupport.h"

#include "import/QVPasteboardHelper.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentFiles.h"
#include "model/SenderEntity.h"

#include "platform/plist/QVPropertyList.h"

#include "values/QVValueTransformer.h"

#include <QMimeData>

using namespace importtest;

namespace {

QStringList texts(const QVariantList &items)
{
    QStringList list;
    for (const QVariant &item : items)
        list << (item.typeId() == QMetaType::QUrl ? item.toUrl().toString() : item.toString());
    return list;
}

TEST(PasteboardURIList, FilesWinWebAddressesFollowAndAListWithoutEitherIsNotHandled)
{
    struct Row {
        const char *name;
        QByteArray list;
        bool handled;
        QStringList items;
    };
    const QList<Row> rows{
        {"files and a web address",
         "file:///tmp/Beleg%20M%C3%A4rz.pdf\r\nhttps://example.org/r.pdf\r\n",
         true,
         {QStringLiteral("/tmp/Beleg März.pdf"), QStringLiteral("https://example.org/r.pdf")}},
        {"a plain path", "/home/u/x.pdf\n", true, {QStringLiteral("/home/u/x.pdf")}},
        {"only / and file:///", "/\r\nfile:///\r\n", true, {}},
        {"web address after a comment",
         "# dragged\r\nhttp://127.0.0.1:8765/x.pdf",
         true,
         {QStringLiteral("http://127.0.0.1:8765/x.pdf")}},
        {"no web address", "ftp://example.org/x.pdf\r\nmailto:a@example.org\r\nhttp://\r\n", false, {}},
        {"a file of another host", "file://server/share/x.pdf\r\n", true, {}},
        {"empty", "", false, {}},
    };
    for (const Row &row : rows) {
        QMimeData mime;
        mime.setData(QVPasteboardHelper::kURIListFormat, row.list);
        bool called = false;
        QStringList got;
        const bool handled = QVPasteboardHelper::handlePasteboard(mime, nullptr, [&](const QVariantList &items) {
            called = true;
            got = texts(items);
        });
        EXPECT_EQ(handled, row.handled) << row.name;
        EXPECT_EQ(called, row.handled) << row.name;
        EXPECT_EQ(got, row.items) << row.name;
    }
    QMimeData none;
    none.setText(QStringLiteral("/tmp/x.pdf"));
    EXPECT_FALSE(QVPasteboardHelper::handlePasteboard(none, nullptr, [](const QVariantList &) { FAIL(); }));
    EXPECT_FALSE(QVPasteboardHelper::containsSupportedType(&none));
}

class PasteboardTest : public ImportServiceTest {
protected:
    void SetUp() override
    {
        ImportServiceTest::SetUp();
        writeTextPDF(item(QStringLiteral("invoice.pdf")), importtest::invoiceLines());
        const auto imported = runFile(item(QStringLiteral("invoice.pdf")));
        m_stored = documentOf(imported);
        ASSERT_TRUE(m_stored);
        DocumentAssignment::setSenderWithTitle(*m_stored, QStringLiteral("ACME GmbH"));
        // A second document in another currency, paid, without sender, category or file.
        m_foreign = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        m_foreign->setCurrencyCode(QStringLiteral("USD"));
        m_foreign->setGross(QVDecimal::fromString(u"10.00"));
        m_foreign->setAmount(QVDecimal::fromString(u"9.20"));
        m_foreign->setDate(QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
        m_foreign->setPaymentDate(QDateTime(QDate(2024, 2, 10), QTime(0, 0)));
        m_library->saveDocument();
    }
    QList<DocumentEntity *> both() const { return {m_stored, m_foreign}; }
    qsizetype documentCount() const { return documents().size(); }

    DocumentEntity *m_stored = nullptr;
    DocumentEntity *m_foreign = nullptr;
};

TEST_F(PasteboardTest, ACopyWritesEveryFormatAsAPropertyListAndATextWithItsTotal)
{
    QMimeData mime;
    QVPasteboardHelper::fillPasteboard(mime, both());
    QVariantMap parsed;
    for (const QString &type : {QVPasteboardHelper::kFormat1Type, QVPasteboardHelper::kFormat2Type,
                                QVPasteboardHelper::kFormat3Type, QVPasteboardHelper::kInternalType}) {
        QVError error;
        const QVariant value = QVPropertyList::parse(mime.data(QVPasteboardHelper::mimeFormatForType(type)), &error);
        ASSERT_TRUE(value.isValid()) << type.toStdString() << " " << error.localizedDescription().toStdString();
        parsed.insert(type, value);
    }
    EXPECT_FALSE(mime.hasFormat(QVPasteboardHelper::kURIListFormat));
    EXPECT_TRUE(QVPasteboardHelper::containsSupportedType(&mime));

    const QVariantMap first1 =
        parsed[QVPasteboardHelper::kFormat1Type].toMap()[QStringLiteral("items")].toList()[0].toMap();
    const QVariantMap second1 =
        parsed[QVPasteboardHelper::kFormat1Type].toMap()[QStringLiteral("items")].toList()[1].toMap();
    EXPECT_EQ(first1[QStringLiteral("provider")], QStringLiteral("ACME GmbH"));
    EXPECT_EQ(first1[QStringLiteral("url")], DocumentFiles::fileURL(*m_stored).toString());
    for (const char *key : {"provider", "providerUUID", "category", "categoryUUID", "url"})
        EXPECT_EQ(second1[QString::fromLatin1(key)], QString(QLatin1String(""))) << key;
    EXPECT_EQ(second1[QStringLiteral("documentAmounts")].toMap()[QStringLiteral("currency")], QStringLiteral("USD"));

    const QVariantMap root2 = parsed[QVPasteboardHelper::kFormat2Type].toMap();
    EXPECT_EQ(root2[QStringLiteral("version")].toInt(), 2);
    const QVariantMap first2 = root2[QStringLiteral("items")].toList()[0].toMap();
    const QVariantMap second2 = root2[QStringLiteral("items")].toList()[1].toMap();
    EXPECT_EQ(first2[QStringLiteral("payment")],
              (QVariantMap{{QStringLiteral("paid"), 0}, {QStringLiteral("date"), QString(QLatin1String(""))}}));
    EXPECT_EQ(second2[QStringLiteral("payment")].toMap()[QStringLiteral("paid")].toInt(), 1);
    EXPECT_EQ(second2[QStringLiteral("payment")].toMap()[QStringLiteral("date")].toDateTime(),
              m_foreign->paymentDate());
    EXPECT_EQ(second2[QStringLiteral("provider")], (QVariantMap{{QStringLiteral("title"), QString(QLatin1String(""))},
                                                                {QStringLiteral("uuid"), QString(QLatin1String(""))}}));

    const QVariantMap envelope = parsed[QVPasteboardHelper::kFormat3Type].toMap();
    EXPECT_EQ(envelope[QStringLiteral("id")], qv::databaseURLString(*m_library->moc()));
    EXPECT_EQ(envelope[QStringLiteral("items")].toList().size(), 2);

    // One line per document, the foreign one with its original amount, an empty line, the total of both.
    const QStringList lines = mime.text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(m_stored->amountWithCurrencyString())) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" (%1)").arg(m_foreign->grossWithCurrencyString())))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].isEmpty());
    const QVDecimal total = *m_stored->amountNormalized() + QVDecimal::fromString(u"9.20");
    EXPECT_EQ(lines[3], QStringLiteral("Total: %1")
                            .arg(QVValueTransformer::transformedValueOfClass(
                                     QStringLiteral("QVAmountDefaultCurrencyTransformer"), QVariant::fromValue(total))
                                     .toString()));
}

TEST_F(PasteboardTest, PastedDocumentsGoIntoAnotherLibraryOnceAndNeverBackIntoTheirOwn)
{
    QMimeData mime;
    QVPasteboardHelper::fillPasteboard(mime, both());
    const QString storedUid = m_stored->uid();
    const QString foreignUid = m_foreign->uid();
    const QString md5 = m_stored->documentFile()->storage()->md5();

    EXPECT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    EXPECT_EQ(documentCount(), 2);
    EXPECT_EQ(QVPasteboardHelper::internalDocuments(mime, *m_library->moc()).size(), 2);

    reopen(QStringLiteral("Other.ordalo"));
    // Object addresses of the first library name nothing here.
    EXPECT_TRUE(QVPasteboardHelper::internalDocuments(mime, *m_library->moc()).isEmpty());
    EXPECT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    ASSERT_EQ(documentCount(), 2);
    DocumentEntity *copy = documentWithUid(storedUid);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->documentFile() && copy->documentFile()->storage());
    EXPECT_EQ(copy->documentFile()->storage()->md5(), md5);
    EXPECT_TRUE(copy->documentFile()->storage()->path().startsWith(packagePath(QStringLiteral("Other.ordalo"))));
    EXPECT_EQ(copy->sender() ? copy->sender()->title() : QString(), QStringLiteral("ACME GmbH"));
    ASSERT_TRUE(documentWithUid(foreignUid));
    EXPECT_EQ(documentWithUid(foreignUid)->currencyCode(), QStringLiteral("USD"));

    EXPECT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    EXPECT_EQ(documentCount(), 2);
}

TEST_F(PasteboardTest, ADragOffersTheStoredPDFsAsFilesInItsOwnFolder)
{
    QMimeData mime;
    const QString folder = QVPasteboardHelper::fillDragPasteboard(mime, both(), m_dir.filePath(QStringLiteral("drag")));
    ASSERT_FALSE(folder.isEmpty());
    const QVPasteboardHelper::URIList list =
        QVPasteboardHelper::readURIList(mime.data(QVPasteboardHelper::kURIListFormat));
    // The document without a stored file offers none.
    ASSERT_EQ(list.paths.size(), 1);
    EXPECT_EQ(QFileInfo(list.paths[0]).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(readAll(list.paths[0]), readAll(m_stored->documentFile()->storage()->path()));
    EXPECT_TRUE(mime.hasFormat(QVPasteboardHelper::mimeFormatForType(QVPasteboardHelper::kFormat3Type)));
}

TEST_F(PasteboardTest, AnUnreadableOwnFormatFallsThroughToTheFilesBesideIt)
{
    writeTextPDF(item(QStringLiteral("second.pdf")), {QStringLiteral("Quittung 2"), QStringLiteral("Summe 7,50 EUR")});
    QMimeData mime;
    mime.setData(QVPasteboardHelper::mimeFormatForType(QVPasteboardHelper::kFormat3Type), "not a property list");
    mime.setData(QVPasteboardHelper::kURIListFormat,
                 QUrl::fromLocalFile(item(QStringLiteral("second.pdf"))).toEncoded() + "\r\n");
    EXPECT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    EXPECT_EQ(documentCount(), 3);
}

TEST_F(PasteboardTest, DroppedNamesThatAreNotUtf8AreImported)
{
    // A file manager names a Latin-1 file by its bytes, percent-encoded in its address.
    const QByteArray folder = QFile::encodeName(itemsPath());
    writeTextPDF(item(QStringLiteral("one.pdf")), {QStringLiteral("Quittung 1"), QStringLiteral("Summe 7,50 EUR")});
    writeTextPDF(item(QStringLiteral("two.pdf")), {QStringLiteral("Quittung 2"), QStringLiteral("Summe 8,50 EUR")});
    const QByteArray first = renameToBytes(item(QStringLiteral("one.pdf")), folder, "Quittung M\xe4rz.pdf");
    const QByteArray second = renameToBytes(item(QStringLiteral("two.pdf")), folder, "Quittung \xc4pril.pdf");
    QMimeData mime;
    mime.setData(QVPasteboardHelper::kURIListFormat,
                 "file://" + first.toPercentEncoding("/") + "\r\nfile://" + second.toPercentEncoding("/") + "\r\n");
    EXPECT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    EXPECT_EQ(documentCount(), 4);
    EXPECT_TRUE(existsByBytes(first) && existsByBytes(second)) << "a drop leaves the files where they are";
    // The temporary folder cannot remove names Qt cannot spell.
    ::unlink(first.constData());
    ::unlink(second.constData());
}

} // namespace
