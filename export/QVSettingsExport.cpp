/*
 * Builds the default name templates for a library. Each default...Template function returns a list
 * that mixes tokens, wrapped as QVariants by QVToken::toVariant, with plain QString separators.
 * Each token pairs a title, localized when the function runs, with a key path string. Each
 * ...PatternForLibrary function passes the matching list through archived() to get the byte form
 * returned to callers.
 */
#include "export/QVSettingsExport.h"

#include "export/QVToken.h"
#include "export/QVTokenAmount.h"
#include "export/QVTokenDate.h"
#include "kit/QVAssert.h"
#include "kit/QVLocalize.h"

namespace {
QByteArray archived(const QVariantList &nameTemplate)
{
    const QByteArray data = QVToken::archivedTemplate(nameTemplate);
    // Every default template holds at least one token, so the assertion checks that the archive
    // produced for it is not empty.
    QVAssert(!data.isEmpty());
    return data;
}

// Shared by the export template and the top-right corner, so both give the date token the same
// "iso" option.
QVariant dateToken()
{
    return QVToken::toVariant(QVToken::make<QVTokenDate>(qv::localize(QStringLiteral("Date")), QStringLiteral("date"),
                                                         QStringLiteral("iso")));
}
} // namespace

QVariantList QVSettingsExport::defaultExportTemplate()
{
    // Token items and plain string items alternate, so a caller walking the list must handle both
    // kinds of QVariant.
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

QByteArray QVSettingsExport::defaultExportPatternForLibrary()
{
    // The pattern is rebuilt on every call, so its token titles follow the language current at the
    // time of the call.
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
