// predicate [--sql] FORMAT [ARG...]: parses a predicate format with its arguments and prints the stable text form;
// with --sql also the SQL condition and its bound values, compiled against a small built-in document schema.
// Arguments are texts; "n:12.5" passes a number, "b:true" a boolean, "d:2018-11-01T00:00:00Z" a date,
// "o:Sender:3" a stored object, "nil" nil, and "s:nil" the text "nil".
#include "ToolCommand.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/QVPredicate.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Printed by tool::usageError when no FORMAT remains after the optional --sql flag.
const QString kPredicateUsage =
    QStringLiteral("predicate [--sql] FORMAT [ARG...]  (ARG: text, n:NUMBER, b:BOOL, d:ISO-DATE, "
                   "o:ENTITY:KEY, nil)");

// Every table, alias and column name in the demo schema's SQL goes through
// PredicateSQL::quoteIdentifier, so the generated SQL uses one quoting rule throughout.
QString q(const QString &name)
{
    return PredicateSQL::quoteIdentifier(name);
}

// Documents with a sender, a category and tags, one table per entity, tags through "Document_tags".
class DemoSchema : public PredicateSchema {
public:
    // For "Document", the attribute table is checked first, then sender and category as to-one
    // keys, then tags as a to-many key to "Tag"; an unknown name gives nullopt. Any other entity
    // knows only title and uid, as string attributes.
    std::optional<Key> key(const QString &entity, const QString &name) const override
    {
        using Type = AttributeType;
        // Function-local static, so the table is built on the first call and shared by every later
        // call.
        static const QHash<QString, Type> s_documentAttributes{
            {QStringLiteral("title"), Type::String},        {QStringLiteral("notes"), Type::String},
            {QStringLiteral("content"), Type::String},      {QStringLiteral("name"), Type::String},
            {QStringLiteral("currencyCode"), Type::String}, {QStringLiteral("uid"), Type::String},
            {QStringLiteral("metaData"), Type::String},     {QStringLiteral("amount"), Type::Decimal},
            {QStringLiteral("tax"), Type::Decimal},         {QStringLiteral("archived"), Type::Boolean},
            {QStringLiteral("busy"), Type::Boolean},        {QStringLiteral("confirmed"), Type::Boolean},
            {QStringLiteral("inbox"), Type::Boolean},       {QStringLiteral("credit"), Type::Boolean},
            {QStringLiteral("date"), Type::Date},           {QStringLiteral("paymentDate"), Type::Date},
            {QStringLiteral("dateCreated"), Type::Date},    {QStringLiteral("importGroupDate"), Type::Date},
            {QStringLiteral("pages"), Type::Integer}};
        if (entity == QLatin1String("Document")) {
            if (s_documentAttributes.contains(name)) {
                return Key{Key::Kind::Attribute, s_documentAttributes.value(name), {}};
            }
            if (name == QLatin1String("sender") || name == QLatin1String("category")) {
                // The destination entity is the key name with its first letter raised, so "sender"
                // gives "Sender" and "category" gives "Category"; the String type here is only a
                // filler for a relationship.
                return Key{Key::Kind::ToOne, Type::String, name.at(0).toUpper() + name.mid(1)};
            }
            if (name == QLatin1String("tags")) {
                return Key{Key::Kind::ToMany, Type::String, QStringLiteral("Tag")};
            }
            return std::nullopt;
        }
        // Reached for every entity except Document, whatever its name, so Sender, Category and Tag
        // all answer the same two keys.
        if (name == QLatin1String("title") || name == QLatin1String("uid")) {
            return Key{Key::Kind::Attribute, Type::String, {}};
        }
        return std::nullopt;
    }
    // The entity is ignored: the column has the key's own name on the given alias, the same shape
    // as the SELECT the command prints.
    QString attributeSQL(const QString &, const QString &name, const QString &alias) const override
    {
        return q(alias) + QLatin1Char('.') + q(name);
    }
    // Every entity's object key is its "id" column on the alias.
    QString objectKeySQL(const QString &, const QString &alias) const override
    {
        return q(alias) + QStringLiteral(".\"id\"");
    }
    // A to-one key is stored on the source row in a column named after the relationship, for
    // example "sender" on the Document alias.
    QString toOneKeySQL(const QString &, const QString &name, const QString &alias) const override
    {
        return q(alias) + QLatin1Char('.') + q(name);
    }
    // Returns the join clause and its ON condition. A to-one joins the destination table as target
    // where target.id equals source.<name>. For tags, the link table "Document_tags", aliased as
    // target plus "_link" (target "p1" gives "p1_link"), is joined to "Tag", and the condition
    // ties the link's "document" to source.id. The destination comes from key(), so name must
    // resolve there on entity.
    Join relationshipJoin(const QString &entity, const QString &name, const QString &source,
                          const QString &target) const override
    {
        const auto destination = key(entity, name)->destinationEntity;
        // Every name except tags takes the to-one shape, including names on entities other than
        // Document.
        if (name != QLatin1String("tags")) {
            return {q(destination) + QStringLiteral(" AS ") + q(target),
                    q(target) + QStringLiteral(".\"id\" = ") + q(source) + QLatin1Char('.') + q(name)};
        }
        const QString link = q(target + QStringLiteral("_link"));
        return {
            QStringLiteral("\"Document_tags\" AS %1 JOIN \"Tag\" AS %2 ON %2.\"id\" = %1.\"tag\"").arg(link, q(target)),
            link + QStringLiteral(".\"document\" = ") + q(source) + QStringLiteral(".\"id\"")};
    }
    // Binds the object's key only when its entity matches the compared entity: "o:Sender:3"
    // against "Sender" binds 3, against "Category" it binds a null QVariant.
    QVariant objectKeyBinding(const QString &entity, const ObjectRef &object) const override
    {
        return object.entity() == entity ? QVariant(object.key()) : QVariant();
    }
};

// Converts one command-line argument into a predicate value; nullopt means unreadable. Only the
// exact text "nil" becomes null. A text with no known prefix stays text, so "x:1" passes as the
// text "x:1". rest is computed for every text but used only after a prefix matches.
std::optional<QVariant> argumentValue(const QString &text)
{
    if (text == QLatin1String("nil")) {
        return QVariant();
    }
    const QString rest = text.mid(2);
    // The "s:" prefix lets a literal "nil" or a prefixed-looking text pass as text: "s:nil" gives
    // "nil", "s:n:5" gives "n:5".
    if (text.startsWith(QLatin1String("s:"))) {
        return QVariant(rest);
    }
    if (text.startsWith(QLatin1String("n:"))) {
        const QVDecimal number = QVDecimal::fromString(rest);
        // A NaN result from QVDecimal::fromString counts as unreadable, so the whole command
        // fails.
        return number.isNaN() ? std::nullopt : std::optional<QVariant>(QVariant::fromValue(number));
    }
    if (text.startsWith(QLatin1String("b:"))) {
        // Only "true", "1" and "yes", matched exactly and case-sensitively, give true. Any other
        // text, "TRUE" included, gives false and is never rejected.
        return QVariant(rest == QLatin1String("true") || rest == QLatin1String("1") || rest == QLatin1String("yes"));
    }
    if (text.startsWith(QLatin1String("d:"))) {
        // Parsed with Qt::ISODateWithMs; an invalid date makes the argument unreadable.
        const QDateTime date = QDateTime::fromString(rest, Qt::ISODateWithMs);
        return date.isValid() ? std::optional<QVariant>(date) : std::nullopt;
    }
    if (text.startsWith(QLatin1String("o:"))) {
        // "o:Sender:3" splits into ["Sender", "3"] with key 3. Anything other than exactly two
        // parts, such as "o:Sender" or "o:A:1:2", or a key that is not an integer, leaves ok false
        // and is rejected.
        const QStringList parts = rest.split(QLatin1Char(':'));
        bool ok = false;
        const qint64 key = parts.size() == 2 ? parts.at(1).toLongLong(&ok) : 0;
        return ok ? std::optional<QVariant>(QVariant::fromValue(ObjectRef(parts.at(0), key))) : std::nullopt;
    }
    return QVariant(text);
}

// --sql is recognised only as the first argument. The next argument is FORMAT and all later ones
// are converted, in order, into predicate arguments. Without --sql only the text form is printed.
int runPredicate(const QStringList &args)
{
    QStringList rest = args;
    const bool sql = !rest.isEmpty() && rest.first() == QLatin1String("--sql");
    if (sql) {
        rest.removeFirst();
    }
    if (rest.isEmpty()) {
        return tool::usageError(kPredicateUsage);
    }
    QVariantList arguments;
    // Starts at 1 because index 0 is FORMAT. The first unreadable argument stops the command with
    // exit code 1.
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const auto value = argumentValue(rest.at(i));
        if (!value) {
            tool::err(QStringLiteral("predicate: unreadable argument \"%1\"").arg(rest.at(i)));
            return 1;
        }
        arguments << *value;
    }
    QVError error;
    const auto predicate = QVPredicate::parse(rest.first(), arguments, &error);
    if (!predicate) {
        tool::err(QStringLiteral("predicate: ") + error.localizedDescription());
        return 1;
    }
    if (!sql) {
        tool::out(predicate->toString());
        return 0;
    }
    // Compiled with root entity "Document" and root alias "p0". The printed SELECT below
    // hard-codes the same table and alias, so both must change together.
    const auto compiled =
        PredicateSQL::compile(*predicate, DemoSchema(), QStringLiteral("Document"), QStringLiteral("p0"), &error);
    if (!compiled) {
        tool::err(QStringLiteral("predicate: ") + error.localizedDescription());
        return 1;
    }
    tool::out(QStringLiteral("text: ") + predicate->toString());
    // compiled->sql holds only the condition, so the FROM clause is added here.
    tool::out(QStringLiteral("sql: SELECT \"p0\".\"id\" FROM \"Document\" AS \"p0\" WHERE ") + compiled->sql);
    // The bindings are printed as one compact JSON array via QJsonArray::fromVariantList; a null
    // QVariant becomes JSON null.
    tool::out(QStringLiteral("bindings: ") +
              QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromVariantList(compiled->bindings)).toJson(QJsonDocument::Compact)));
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("predicate", "predicate [--sql] FORMAT [ARG...]  (text form; --sql: SQL and bindings)",
                    ToolApp::Core, runPredicate);
