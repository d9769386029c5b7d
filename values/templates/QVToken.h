#pragma once
// One placeholder of a name template. A name template is a list of literal texts and tokens, stored as
// the keyed archive of that list (the class names of the tokens and their keys "title", "key" and
// "option" are the stored format); expanding it against an object gives export file names, the corner
// stamps of PDF exports, transfer reasons and reference numbers. Kinds of tokens render dates, amounts,
// currencies, identifiers, counters and tags; this base class renders the value's text.

#include "kit/QVError.h"
#include "values/templates/TokenObject.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QVToken;
// Templates hold tokens by shared reference, so an option chosen in a template's menu shows everywhere.
using QVTokenRef = QSharedPointer<QVToken>;
Q_DECLARE_METATYPE(QVTokenRef)

class QVToken {
public:
    QVToken(const QString &title, const QString &key, const QString &option = QString());
    virtual ~QVToken() = default;

    // Makes a token of the kind T: QVToken::make<QVTokenDate>(title, key, option).
    template <typename T>
    static QVTokenRef make(const QString &title, const QString &key, const QString &option = QString())
    {
        return QVTokenRef(new T(title, key, option));
    }
    // A token of the archived class `className`; null for a class that is no token.
    static QVTokenRef makeWithClassName(const QString &className, const QString &title, const QString &key,
                                        const QString &option);
    // A token in a QVariant, as template lists hold it; null when the value is none.
    static QVTokenRef fromVariant(const QVariant &value);
    static QVariant toVariant(const QVTokenRef &token) { return QVariant::fromValue(token); }

    // The archived class name ("QVToken", "QVTokenDate"…) and its superclasses up to "NSObject".
    virtual QString className() const { return QStringLiteral("QVToken"); }
    virtual QStringList superclasses() const { return {QStringLiteral("NSObject")}; }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // The key path read from the expanded object; null for a token without value.
    QString key() const { return m_key; }
    // The chosen variant's identifier; null when none is chosen.
    QString option() const { return m_option; }
    void setOption(const QString &option) { m_option = option; }

    // The variants as {"id": identifier, "title": menu text}, titles showing the sample in each variant;
    // empty for kinds without variants.
    virtual QVariantList options() const { return {}; }
    bool hasMenu() const { return !options().isEmpty(); }

    // The text for `object`: stringForValue of the value at `key` with the token's option.
    virtual QString transformedObject(const TokenObject &object) const;
    // The rendering of one value in one variant; a null QString when there is nothing to write.
    virtual QString stringForValue(const QVariant &value, const QString &option) const;

    // The title, with the chosen variant's title after it when that is not the first variant: "Date (Year: 2024)".
    QString displayString() const;
    // What the settings panes preview: the sample value and its rendering (description() when none).
    virtual QVariant sampleValue() const;
    QString sampleString() const;
    // "<#Title>".
    QString description() const;

    // A copy made through the archive, as the stored form would give it back.
    QVTokenRef copy() const;

    // The dictionary the settings panes preview base tokens with.
    static QVariantMap sampleObject();

    // Expansion: every token rendered against `object`, literal texts taken as they are, pieces joined,
    // white space collapsed to one blank and the ends stripped. `nameTemplate` is the list itself or its
    // archive (QByteArray). A null QString when the result is empty or the template unreadable.
    static QString stringForObject(const TokenObject &object, const QVariant &nameTemplate);

    // The archive of a template list; empty with `error` set when it cannot be archived.
    static QByteArray archivedTemplate(const QVariantList &nameTemplate, QVError *error = nullptr);
    // The template list of an archive; nothing with `error` set when the data is no archive of a list of
    // texts and tokens (unknown classes are refused).
    static std::optional<QVariantList> templateFromData(const QByteArray &data, QVError *error = nullptr);

    // The elements of data that travelled between template fields (copied or dragged): an archive made only of
    // a list, texts and tokens; any other class, even a built-in one, or an element that is neither text nor
    // token refuses the whole data.
    static std::optional<QVariantList> templateFromPasteboardData(const QByteArray &data, QVError *error = nullptr);
    // The archived names of the token classes.
    static QStringList tokenClassNames();

    // Registers every token class with the keyed archive; safe to call repeatedly and from any thread.
    // The template functions above call it themselves.
    static void registerArchiveClasses();

    // The open library's settings ("QVDefaultCurrency", "referenceCounter"), read for option titles and
    // samples; nil while no library is open, and tokens use their fallbacks.
    static QVariant librarySetting(const QString &key);

protected:
    // "ISO: %@" translated with the sample rendered in that option.
    QVariantMap optionEntry(const QString &identifier, const QString &titleFormat) const;

private:
    QString m_title;
    QString m_key;
    QString m_option;
};
