/*
 * Expands and stores name templates. stringForObject takes a list or its archive and renders each
 * element: tokens through transformedObject, which reads the value at the token's key and hands it
 * to the overridable stringForValue, and anything else through descriptionOfValue. It then
 * collapses the white space. archivedTemplate, templateFromData and templateFromPasteboardData
 * register the token classes before they touch the keyed archive. The preview helpers
 * (sampleValue, sampleString, optionEntry, displayString) render a token against sampleObject or a
 * subclass's own sample for the settings panes.
 */
#include "values/templates/QVToken.h"

#include "kit/Coercion.h"
#include "kit/LibrarySettingsAccess.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"
#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/QVKeyedUnarchiver.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <QSet>

namespace {

// Texts, numbers and dates have a readable form; objects, collections and the null object have none
// worth putting into a file name.
QString descriptionOfValue(const QVariant &value)
{
    // Invalid and null-object values give a null QString. Concatenation adds nothing for it, and
    // sampleString replaces it with description().
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>())
        return value.toString();
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        // Dates are written in UTC in a fixed format, so a time of 10:00 at +01:00 is written as
        // "09:00:00 +0000". An invalid date gives nothing.
        return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QString();
    }
    if (type == QMetaType::fromType<QUrl>())
        return value.toUrl().toString();
    if (qv::isNumber(value))
        return qv::toString(value);
    // Maps, lists and any other type give a null QString.
    return {};
}

// A list element that is neither text nor token is written by its description, as a join would.
QString renderElement(const QVariant &element, const TokenObject &object)
{
    // A token is recognised only by the exact QVTokenRef metatype, and it renders through its
    // kind's own transformedObject.
    if (const QVTokenRef token = QVToken::fromVariant(element))
        return token->transformedObject(object);
    return descriptionOfValue(element);
}

} // namespace

QVToken::QVToken(const QString &title, const QString &key, const QString &option)
    : m_title(title), m_key(key), m_option(option)
{
}

QVTokenRef QVToken::fromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QVTokenRef>())
        return {};
    return value.value<QVTokenRef>();
}

QString QVToken::transformedObject(const TokenObject &object) const
{
    // The base reads the value at the key path and passes the chosen option along. Kinds that need
    // the whole object, such as QVTokenAmount, override this method.
    return stringForValue(object.valueForKeyPath(m_key), m_option);
}

QString QVToken::stringForValue(const QVariant &value, const QString &option) const
{
    // The base ignores the option, because only subclasses offer variants.
    return descriptionOfValue(value);
}

QString QVToken::displayString() const
{
    const QVariantList all = options();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QVariantMap entry = all.at(i).toMap();
        // A null option matches no entry, so the plain title is shown.
        if (entry.value(QStringLiteral("id")).toString() != m_option || m_option.isNull())
            continue;
        const QString optionTitle = entry.value(QStringLiteral("title")).toString();
        // The first variant and an untitled variant both show the bare title, so a token on its
        // first option reads "Date" rather than "Date (…)".
        if (i == 0 || optionTitle.isEmpty())
            break;
        return QStringLiteral("%1 (%2)").arg(m_title, optionTitle);
    }
    return m_title;
}

QVariant QVToken::sampleValue() const
{
    // A token without a key previews as its own title.
    if (m_key.isEmpty())
        return m_title;
    // Key paths such as "category.title" reach into the nested maps of sampleObject.
    return TokenObject(sampleObject()).valueForKeyPath(m_key);
}

QString QVToken::sampleString() const
{
    const QString text = stringForValue(sampleValue(), m_option);
    // Only a null rendering falls back to "<#Title>"; an empty but non-null text is kept.
    return text.isNull() ? description() : text;
}

QString QVToken::description() const
{
    return QStringLiteral("<#%1>").arg(m_title);
}

QVTokenRef QVToken::copy() const
{
    // A token is a value of the template's stored form: a copy is what the archive gives back.
    QVTokenRef self(makeWithClassName(className(), m_title, m_key, m_option));
    // The token is round-tripped through archivedTemplate and templateFromData. When that fails or
    // gives anything other than exactly one element, the fresh token made from the class name is
    // returned instead.
    const QByteArray data = archivedTemplate({toVariant(self)});
    const std::optional<QVariantList> back = templateFromData(data);
    if (!back || back->size() != 1)
        return self;
    return fromVariant(back->first());
}

QVariantMap QVToken::sampleObject()
{
    // The date is the current UTC time, so date previews follow the clock. Category and sender are
    // nested maps so the "….title" key paths of the defaults resolve.
    return {
        {QStringLiteral("date"), QDateTime::currentDateTimeUtc()},
        {QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(u"123.45"))},
        {QStringLiteral("title"), qv::localize(QStringLiteral("Title"))},
        {QStringLiteral("name"), QStringLiteral("123")},
        {QStringLiteral("notes"), qv::localize(QStringLiteral("Notes"))},
        {QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), qv::localize(QStringLiteral("Category"))}}},
        {QStringLiteral("sender"), QVariantMap{{QStringLiteral("title"), qv::localize(QStringLiteral("Sender"))}}},
    };
}

QString QVToken::stringForObject(const TokenObject &object, const QVariant &nameTemplate)
{
    QVariantList elements;
    if (nameTemplate.metaType() == QMetaType::fromType<QVariantList>()) {
        elements = nameTemplate.toList();
    } else if (nameTemplate.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray data = nameTemplate.toByteArray();
        // An empty archive gives a null QString, and so does any nameTemplate type other than a
        // list or a byte array.
        if (data.isEmpty())
            return {};
        // A list of documents names each with the same template: unarchive it once per thread, not per document.
        thread_local QByteArray s_lastData;
        // The cache holds the last archive and its decoding for each thread, so no locking is
        // needed. A failed decoding stays nullopt and is retried on the next call, even for the
        // same data.
        thread_local std::optional<QVariantList> s_lastDecoded;
        if (data != s_lastData || !s_lastDecoded) {
            s_lastDecoded = templateFromData(data);
            s_lastData = data;
        }
        if (!s_lastDecoded)
            return {};
        // The elements are copied out of the cache, so a later call with other data cannot change
        // the list being rendered here.
        elements = *s_lastDecoded;
    } else {
        return {};
    }
    QString joined;
    for (const QVariant &element : std::as_const(elements))
        joined += renderElement(element, object);
    // Runs of white space become one blank and the ends are stripped, so "  Invoice \n 12 "
    // becomes "Invoice 12". Separators inside the text are kept.
    const QString result = qv::strip(qv::collapse(joined));
    return result.isEmpty() ? QString() : result;
}

QByteArray QVToken::archivedTemplate(const QVariantList &nameTemplate, QVError *error)
{
    // Registration comes first so the archiver knows the token encoder. A single element that is
    // neither text nor token, such as a number, refuses the whole list before anything is written.
    registerArchiveClasses();
    for (const QVariant &element : nameTemplate) {
        if (element.metaType() != QMetaType::fromType<QString>() && !fromVariant(element)) {
            if (error)
                *error = QVError::make(QVError::Ordinary,
                                       qv::localize(QStringLiteral("A name template holds only texts and tokens.")));
            return {};
        }
    }
    return QVKeyedArchiver::archivedData(nameTemplate, error);
}

std::optional<QVariantList> QVToken::templateFromData(const QByteArray &data, QVError *error)
{
    registerArchiveClasses();
    const QVariant root = QVKeyedUnarchiver::unarchivedObject(data, error);
    if (!root.isValid())
        return std::nullopt;
    // A valid root that is not a list, such as a lone string, is refused with this function's own
    // error.
    if (root.metaType() != QMetaType::fromType<QVariantList>()) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The archive holds no name template.")));
        return std::nullopt;
    }
    return root.toList();
}

std::optional<QVariantList> QVToken::templateFromPasteboardData(const QByteArray &data, QVError *error)
{
    registerArchiveClasses();
    // Both the plain and the mutable names of the list and string classes are allowed, together
    // with every token class name from the table.
    QSet<QString> allowed{QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"), QStringLiteral("NSString"),
                          QStringLiteral("NSMutableString")};
    for (const QString &name : tokenClassNames())
        allowed.insert(name);
    const QVariant root = QVKeyedUnarchiver::unarchivedObject(data, allowed, error);
    if (!root.isValid())
        return std::nullopt;
    // A root that is not a list fails before the loop starts, and the loop stops at the first
    // element that is neither text nor token.
    bool elementsOk = root.metaType() == QMetaType::fromType<QVariantList>();
    const QVariantList elements = root.toList();
    for (qsizetype i = 0; elementsOk && i < elements.size(); ++i)
        elementsOk = elements.at(i).metaType() == QMetaType::fromType<QString>() || fromVariant(elements.at(i));
    if (!elementsOk) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   qv::localize(QStringLiteral("The data holds more than texts and tokens.")));
        return std::nullopt;
    }
    return elements;
}

QVariant QVToken::librarySetting(const QString &key)
{
    return LibrarySettingsAccess::value(key);
}

QVariantMap QVToken::optionEntry(const QString &identifier, const QString &titleFormat) const
{
    // Each menu entry renders the token's own sample in that variant. Every "%@" in the translated
    // format is replaced by that rendering, so each entry shows its live result.
    QString sample = stringForValue(sampleValue(), identifier);
    if (sample.isNull())
        sample = description();
    const QString title = qv::localize(titleFormat).replace(QStringLiteral("%@"), sample);
    return {{QStringLiteral("id"), identifier}, {QStringLiteral("title"), title}};
}
