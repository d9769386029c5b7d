// The token classes by their archived names: the table of makers, the lookup by name and the keyed archive's
// registration. The base and its subclasses include none of this.
#include "values/templates/QVToken.h"

#include "values/templates/QVTokenAmount.h"
#include "values/templates/QVTokenCounter.h"
#include "values/templates/QVTokenCurrency.h"
#include "values/templates/QVTokenDate.h"
#include "values/templates/QVTokenNet.h"
#include "values/templates/QVTokenTags.h"
#include "values/templates/QVTokenTax.h"
#include "values/templates/QVTokenUID.h"

#include "kit/QVLocalize.h"
#include "platform/plist/ArchiveClassRegistry.h"
#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/QVKeyedUnarchiver.h"

#include <mutex>

namespace {

// The three keys a token is archived under. Their spelling is the stored format, shared by the
// encoder and the decoder below.
const QString kTitleKey = QStringLiteral("title");
const QString kKeyKey = QStringLiteral("key");
const QString kOptionKey = QStringLiteral("option");

using Factory = QVTokenRef (*)(const QString &, const QString &, const QString &);

// One instantiation per kind gives a plain function pointer for the table.
template <typename T> QVTokenRef makeToken(const QString &title, const QString &key, const QString &option)
{
    return QVToken::make<T>(title, key, option);
}

struct TokenClass {
    QString name;
    Factory factory;
};

const QList<TokenClass> &tokenClasses()
{
    // The table is built once, on first use. It is the only source for lookup by name, for the
    // list of names and for archive registration, so a kind missing from it can be neither made by
    // name nor unarchived.
    static const QList<TokenClass> s_classes{
        {QStringLiteral("QVToken"), &makeToken<QVToken>},
        {QStringLiteral("QVTokenDate"), &makeToken<QVTokenDate>},
        {QStringLiteral("QVTokenCurrency"), &makeToken<QVTokenCurrency>},
        {QStringLiteral("QVTokenAmount"), &makeToken<QVTokenAmount>},
        {QStringLiteral("QVTokenNet"), &makeToken<QVTokenNet>},
        {QStringLiteral("QVTokenTax"), &makeToken<QVTokenTax>},
        {QStringLiteral("QVTokenUID"), &makeToken<QVTokenUID>},
        {QStringLiteral("QVTokenCounter"), &makeToken<QVTokenCounter>},
        {QStringLiteral("QVTokenTags"), &makeToken<QVTokenTags>},
    };
    return s_classes;
}

// Only texts count as the three keys; anything else stored under them reads as nil.
QString decodeText(QVKeyedUnarchiver &coder, const QString &key)
{
    const QVariant value = coder.decodeObject(key);
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

QVariant encodableText(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

QVTokenRef QVToken::makeWithClassName(const QString &className, const QString &title, const QString &key,
                                      const QString &option)
{
    // The first entry whose name matches wins; an unknown name gives a null reference.
    for (const TokenClass &tokenClass : tokenClasses()) {
        if (tokenClass.name == className)
            return tokenClass.factory(title, key, option);
    }
    return {};
}

QStringList QVToken::tokenClassNames()
{
    QStringList names;
    for (const TokenClass &tokenClass : tokenClasses())
        names.append(tokenClass.name);
    return names;
}

void QVToken::registerArchiveClasses()
{
    static std::once_flag s_once;
    // std::call_once runs the registration once, even when several threads call it at the same
    // time.
    std::call_once(s_once, [] {
        for (const TokenClass &tokenClass : tokenClasses()) {
            // A throwaway token of each kind supplies the superclass chain that is registered with
            // the name.
            const QVTokenRef prototype = tokenClass.factory({}, {}, {});
            const QString name = tokenClass.name;
            ArchiveClassRegistry::registerClass(name, prototype->superclasses(), [name](QVKeyedUnarchiver &coder) {
                QString title = decodeText(coder, kTitleKey);
                // A missing or non-text title decodes as "Test", while a missing key and option
                // stay null.
                if (title.isNull())
                    title = QStringLiteral("Test");
                // The decoder rebuilds the token through makeWithClassName with the captured name,
                // so the token's kind comes from the archived class name.
                return toVariant(
                    makeWithClassName(name, title, decodeText(coder, kKeyKey), decodeText(coder, kOptionKey)));
            });
        }
        // One encoder for the QVTokenRef metatype serves every kind. The class name it returns is
        // what the archive records, so each subclass's className override decides its stored
        // class.
        ArchiveClassRegistry::registerEncoder(QMetaType::fromType<QVTokenRef>(), [](const QVariant &value,
                                                                                    QVKeyedArchiver &coder) {
            const QVTokenRef token = fromVariant(value);
            if (!token) {
                // A null token stops the archive with an error and gives an empty class name.
                coder.failWithError(QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("An empty token."))));
                return QString();
            }
            // Null texts are encoded as an invalid QVariant rather than as empty texts, and
            // decodeText reads back null for anything that is not a string.
            coder.encodeObject(encodableText(token->title()), kTitleKey);
            coder.encodeObject(encodableText(token->key()), kKeyKey);
            coder.encodeObject(encodableText(token->option()), kOptionKey);
            return token->className();
        });
    });
}
