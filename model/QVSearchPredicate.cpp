/*
 * Parses search text with one token regex and turns each token into a field comparison, an OR of
 * comparisons or an option predicate, with a minus sign wrapping it in NOT. The token predicates
 * are then ANDed. Subclasses choose fields and options through the virtual hooks, whose base
 * versions only assert. Tokens that a subclass refuses are dropped, and text with no kept token
 * gives no predicate.
 */
#include "model/QVSearchPredicate.h"

#include "kit/Assert.h"
#include "kit/QVRegex.h"

namespace {
// One token: a sign, a domain, then a phrase in double quotes or a run up to the next white space.
const QVRegex &tokenExpression()
{
    // The pattern is case-insensitive and ignores white space and comments, so the trailing "#"
    // parts are pattern comments and not text to match.
    static const QVRegex s_regex = QVRegex::regexWithPattern(
        QStringLiteral("(\\+|\\-)?                     # + or - prefix\n"
                       "([a-z]+:)?                   # domain:\n"
                       "((\\\"([^\\\"]*)\\\")              # phrases\n"
                       "  | ((?!\\\")[^\\s]+))          # until next whitespace"),
        QVRegex::CaseInsensitive | QVRegex::AllowCommentsAndWhitespace | QVRegex::AnchorsMatchLines, true);
    return s_regex;
}

// The text inside the first and the last character ("\"a b\"" gives "a b"); "" when there is nothing inside.
QString unquoted(const QString &text)
{
    // A text shorter than two characters, such as a lone quote, gives an empty value.
    return text.size() < 2 ? QString(QLatin1String("")) : text.mid(1, text.size() - 2);
}

// One searched field matches by prefix and several fields match by substring. An "ANY " field
// drops the prefix and matches any element of the to-many key by prefix. Every comparison ignores
// case and diacritics; for example, fields {title} and value "ho" give title BEGINSWITH "ho".
QVPredicate fieldPredicate(const QString &field, const QString &value, bool onlyField)
{
    constexpr int cd = QVPredicate::CaseInsensitive | QVPredicate::DiacriticInsensitive;
    const QVExpression constant = QVExpression::constant(value);
    if (field.startsWith(QVSearchPredicate::kAnyPrefix))
        return QVPredicate::comparison(QVExpression::keyPath(field.mid(QVSearchPredicate::kAnyPrefix.size())),
                                       QVPredicate::Operator::BeginsWith, constant, cd, QVPredicate::Modifier::Any);
    return QVPredicate::comparison(QVExpression::keyPath(field),
                                   onlyField ? QVPredicate::Operator::BeginsWith : QVPredicate::Operator::Contains,
                                   constant, cd);
}
} // namespace

std::optional<QVPredicate> QVSearchPredicate::predicateFromSearchString(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    QList<QVPredicate> tokens;
    tokenExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *) {
        QString token = match.stringValue();
        if (token.isEmpty())
            return;
        bool negated = false;
        if (token.startsWith(QLatin1Char('+'))) {
            token.remove(0, 1);
        } else if (token.startsWith(QLatin1Char('-'))) {
            token.remove(0, 1);
            negated = true;
        }

        QString domain;
        QString value;
        if (token.startsWith(QLatin1Char('"'))) {
            value = unquoted(token);
        } else if (token.startsWith(QLatin1Char('/'))) {
            // An option token such as "/Paid" is lowered to "paid". Its sign negates the option's
            // predicate, and an option that is refused is dropped.
            if (auto option = predicateForOption(token.mid(1).toLower()))
                tokens.append(negated ? QVPredicate::notPredicate(*option) : *option);
            return;
        } else if (const qsizetype colon = token.indexOf(QLatin1Char(':')); colon >= 0) {
            // For "cat:food" the domain becomes "cat" and the value "food"; text after a second
            // colon is dropped unless the value is a phrase.
            const QStringList parts = token.split(QLatin1Char(':'));
            value = parts.at(1);
            if (!value.isEmpty()) {
                domain = parts.at(0).toLower();
                // A phrase keeps its own colons ("cat:\"Travel: Hotels\""); a bare value ends at the next one.
                if (value.startsWith(QLatin1Char('"')))
                    value = unquoted(token.mid(colon + 1));
            }
        } else {
            value = token;
        }

        // The subclass may rewrite the value here, so every comparison below uses the changed
        // text.
        const std::optional<QStringList> fields = attributeNamesForDomain(domain, value);
        if (!fields || fields->isEmpty())
            return;
        QList<QVPredicate> predicates;
        for (const QString &field : *fields)
            predicates.append(fieldPredicate(field, value, fields->size() == 1));
        // Example: "-cat:food" with fields {category.title, ANY tags.title} gives
        // NOT(category.title CONTAINS "food" OR ANY tags.title BEGINSWITH "food").
        QVPredicate predicate = predicates.size() == 1 ? predicates.first() : QVPredicate::orPredicate(predicates);
        tokens.append(negated ? QVPredicate::notPredicate(predicate) : predicate);
    });
    if (tokens.isEmpty())
        return std::nullopt;
    return tokens.size() == 1 ? tokens.first() : QVPredicate::andPredicate(tokens);
}

std::optional<QStringList> QVSearchPredicate::attributeNamesForDomain(const QString &, QString &) const
{
    // This is reached only without an override: it asserts and returns an empty list, so every
    // token is ignored.
    QVAssertMsg(false, QStringLiteral("Do overwrite"));
    return QStringList();
}

std::optional<QVPredicate> QVSearchPredicate::predicateForOption(const QString &) const
{
    QVAssertMsg(false, QStringLiteral("Do overwrite"));
    return std::nullopt;
}

bool QVSearchPredicate::isSpotlight() const
{
    QVAssertMsg(false, QStringLiteral("Do overwrite"));
    return false;
}
