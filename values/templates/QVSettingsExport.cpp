/*
 * Builds the default name templates as lists of literal texts and tokens, each token made with
 * QVToken::make from a translated title and a key path. Each ...PatternForLibrary function turns
 * the matching list into the archive the library settings store, through archived. The list
 * functions make new token objects on every call. The reason template reuses the bottom-left one,
 * and the export and top-right templates share the ISO date token builder.
 */
#include "values/templates/QVSettingsExport.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"
#include "values/templates/QVToken.h"
#include "values/templates/QVTokenAmount.h"
#include "values/templates/QVTokenCurrency.h"
#include "values/templates/QVTokenDate.h"
#include "values/templates/QVTokenNet.h"
#include "values/templates/QVTokenTags.h"
#include "values/templates/QVTokenTax.h"
#include "values/templates/QVTokenUID.h"

namespace {
QByteArray archived(const QVariantList &nameTemplate)
{
    // The defaults hold only texts and tokens, so archivedTemplate's element check passes. An
    // empty archive here would mean the archiver itself failed, and the assertion flags that.
    QByteArray data = QVToken::archivedTemplate(nameTemplate);
    QVAssert(!data.isEmpty());
    return data;
}

QVariant dateToken()
{
    // Each call makes a new date token with option "iso". Two templates therefore never share one
    // token object, and an option changed in one template cannot show in the other.
    return QVToken::toVariant(QVToken::make<QVTokenDate>(qv::localize(QStringLiteral("Date")), QStringLiteral("date"),
                                                         QStringLiteral("iso")));
}
} // namespace

QVariantList QVSettingsExport::defaultExportTemplate()
{
    // The literal "/" makes the category a folder, and "-" joins the date and the contact.
    // ExportFileName later drops separators left dangling when a token renders empty.
    return {
        QVToken::toVariant(
            QVToken::make<QVToken>(qv::localize(QStringLiteral("Category")), QStringLiteral("category.title"))),
        QStringLiteral("/"),
        dateToken(),
        QStringLiteral("-"),
        QVToken::toVariant(
            QVToken::make<QVToken>(qv::localize(QStringLiteral("Contact")), QStringLiteral("sender.title"))),
    };
}

QVariantList QVSettingsExport::defaultTopLeftTemplate()
{
    return {
        QVToken::toVariant(QVToken::make<QVToken>(qv::localize(QStringLiteral("Reference")), QStringLiteral("name")))};
}

QVariantList QVSettingsExport::defaultTopRightTemplate()
{
    return {dateToken()};
}

QVariantList QVSettingsExport::defaultBottomLeftTemplate()
{
    return {QVToken::toVariant(QVToken::make<QVToken>(qv::localize(QStringLiteral("Title")), QStringLiteral("title")))};
}

QVariantList QVSettingsExport::defaultBottomRightTemplate()
{
    return {QVToken::toVariant(
        QVToken::make<QVTokenAmount>(qv::localize(QStringLiteral("Amount")), QStringLiteral("gross")))};
}

QVariantList QVSettingsExport::defaultReasonTemplate()
{
    return defaultBottomLeftTemplate();
}

QVariantList QVSettingsExport::defaultToken()
{
    auto title = [](const char *text) { return qv::localized(text); };
    // The thirteen tokens in palette order, none with an option. The Date token here has no "iso"
    // option, unlike the one from dateToken().
    const QList<QVTokenRef> tokens{
        QVToken::make<QVToken>(title("Reference"), QStringLiteral("name")),
        QVToken::make<QVToken>(title("Title"), QStringLiteral("title")),
        QVToken::make<QVTokenDate>(title("Date"), QStringLiteral("date")),
        QVToken::make<QVTokenAmount>(title("Amount"), QStringLiteral("gross")),
        QVToken::make<QVTokenNet>(title("Net"), QStringLiteral("net")),
        QVToken::make<QVTokenTax>(title("Tax"), QStringLiteral("tax")),
        QVToken::make<QVTokenCurrency>(title("Currency"), QStringLiteral("currencyCode")),
        QVToken::make<QVToken>(title("Contact"), QStringLiteral("sender.title")),
        QVToken::make<QVToken>(title("Category"), QStringLiteral("category.title")),
        QVToken::make<QVTokenTags>(title("Tags"), QStringLiteral("tags")),
        QVToken::make<QVToken>(title("Notes"), QStringLiteral("notes")),
        QVToken::make<QVTokenDate>(title("Payment Date"), QStringLiteral("paymentDate")),
        QVToken::make<QVTokenUID>(title("Unique ID"), QStringLiteral("uid")),
    };
    QVariantList palette;
    for (const QVTokenRef &token : tokens) {
        // The "\n" goes only between two tokens, so 13 tokens give 25 elements, with no newline at
        // the start or the end.
        if (!palette.isEmpty())
            palette.append(QStringLiteral("\n"));
        palette.append(QVToken::toVariant(token));
    }
    return palette;
}

QByteArray QVSettingsExport::defaultExportPatternForLibrary()
{
    // Each pattern archives a list built at call time, so the token titles are translated in the
    // language active at that moment.
    return archived(defaultExportTemplate());
}

QByteArray QVSettingsExport::defaultTopLeftPatternForLibrary()
{
    return archived(defaultTopLeftTemplate());
}

QByteArray QVSettingsExport::defaultTopRightPatternForLibrary()
{
    return archived(defaultTopRightTemplate());
}

QByteArray QVSettingsExport::defaultBottomLeftPatternForLibrary()
{
    return archived(defaultBottomLeftTemplate());
}

QByteArray QVSettingsExport::defaultBottomRightPatternForLibrary()
{
    return archived(defaultBottomRightTemplate());
}

QByteArray QVSettingsExport::defaultReasonPatternForLibrary()
{
    return archived(defaultReasonTemplate());
}
