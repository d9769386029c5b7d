/*
 * Parses a predicate format string with %K and %@ arguments into a QVPredicate by recursive
 * descent. The whole text is tokenized first, and each token keeps its offset for error messages.
 * The grammar then runs from parseOr through parseAnd, parseNot, parsePrimary and parseComparison
 * down to parseExpression, and consumes arguments left to right as %K and %@ appear. Every failure
 * goes through setError, which keeps only the first message, and run turns that message into one
 * QVError. Trailing tokens and unused arguments are errors too.
 */
#include "platform/predicate/PredicateParser.h"

#include "kit/QVDecimal.h"

#include "platform/predicate/ObjectRef.h"

#include <QDateTime>

namespace {

// Code of every format error, in the program's error domain.
constexpr int kFormatErrorCode = 2048;
// This bounds the combined nesting of parentheses and NOT, the only two places that call enter.
constexpr int kMaxDepth = 256;

// `text` is the unescaped content for strings, the name without "#" for escaped words, and the raw
// text otherwise. `position` is the token's offset in the format, and the End token sits at the
// format's length.
struct Token {
    enum class Type { End, Word, EscapedWord, Number, String, Symbol, KeyArgument, ValueArgument };
    Type type = Type::End;
    QString text;
    qsizetype position = 0;
};

class Parser {
public:
    // Only references are held, so a Parser must not outlive its format and arguments; parse
    // builds one and runs it within a single expression.
    Parser(const QString &format, const QVariantList &arguments) : m_format(format), m_arguments(arguments) {}

    std::optional<QVPredicate> run(QVError *error)
    {
        if (!tokenize()) {
            return fail(error);
        }
        std::optional<QVPredicate> result = parseOr();
        // The grammar may stop before the end, as in "a == 1 b"; any token left over is reported.
        if (result && current().type != Token::Type::End) {
            result.reset();
            setError(QStringLiteral("unexpected \"%1\"").arg(current().text), current().position);
        }
        // Each argument must be used: "a == %@" given two arguments fails, and the error points at
        // the end of the format.
        if (result && m_nextArgument != m_arguments.size()) {
            result.reset();
            setError(QStringLiteral("%1 arguments given, %2 used").arg(m_arguments.size()).arg(m_nextArgument),
                     m_format.size());
        }
        if (!result) {
            return fail(error);
        }
        return result;
    }

private:
    std::optional<QVPredicate> fail(QVError *error) const
    {
        // Only the first message recorded by setError is reported, together with its position.
        if (error) {
            *error = QVError::make(kFormatErrorCode, QStringLiteral("Unable to parse the format string \"%1\": %2 "
                                                                    "at position %3")
                                                         .arg(m_format, m_message)
                                                         .arg(m_errorPosition));
        }
        return std::nullopt;
    }

    void setError(const QString &message, qsizetype position)
    {
        // The first error wins. Outer rules that fail because an inner rule failed do not replace
        // the more precise message.
        if (m_message.isEmpty()) {
            m_message = message;
            m_errorPosition = position;
        }
    }

    // --- Tokens ---

    static bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
    // Digits may only follow the first character, so "a1" is a word while "1a" is a malformed
    // number.
    static bool isWordPart(QChar c) { return isWordStart(c) || c.isDigit(); }

    bool tokenize()
    {
        const QString &s = m_format;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token token;
            token.position = i;
            if (isWordStart(c)) {
                qsizetype end = i + 1;
                while (end < s.size() && isWordPart(s.at(end))) {
                    ++end;
                }
                token.type = Token::Type::Word;
                token.text = s.mid(i, end - i);
                i = end;
            } else if (c == QLatin1Char('#') || c == QLatin1Char('@')) {
                qsizetype end = i + 1;
                while (end < s.size() && isWordPart(s.at(end))) {
                    ++end;
                }
                if (end == i + 1) {
                    setError(QStringLiteral("a name must follow \"%1\"").arg(c), i);
                    return false;
                }
                token.type = c == QLatin1Char('#') ? Token::Type::EscapedWord : Token::Type::Word;
                token.text = c == QLatin1Char('#') ? s.mid(i + 1, end - i - 1) : s.mid(i, end - i);
                i = end;
            } else if (c.isDigit() ||
                       ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < s.size() &&
                        (s.at(i + 1).isDigit() || (s.at(i + 1) == QLatin1Char('.') && c == QLatin1Char('-'))))) {
                if (!readNumber(i, token)) {
                    return false;
                }
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                if (!readString(i, token)) {
                    return false;
                }
            } else if (c == QLatin1Char('%')) {
                // Only %K and %@ are substitution markers; any other "%" ends tokenizing with an
                // error.
                if (i + 1 < s.size() && (s.at(i + 1) == QLatin1Char('K') || s.at(i + 1) == QLatin1Char('@'))) {
                    token.type =
                        s.at(i + 1) == QLatin1Char('K') ? Token::Type::KeyArgument : Token::Type::ValueArgument;
                    token.text = s.mid(i, 2);
                    i += 2;
                } else {
                    setError(QStringLiteral("only %K and %@ can be substituted"), i);
                    return false;
                }
            } else {
                static const QStringList s_symbols{QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<>"),
                                                   QStringLiteral("<="), QStringLiteral("=<"), QStringLiteral(">="),
                                                   QStringLiteral("=>"), QStringLiteral("&&"), QStringLiteral("||"),
                                                   QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),
                                                   QStringLiteral("!"),  QStringLiteral("("),  QStringLiteral(")"),
                                                   QStringLiteral("{"),  QStringLiteral("}"),  QStringLiteral("["),
                                                   QStringLiteral("]"),  QStringLiteral(","),  QStringLiteral(".")};
                bool found = false;
                // Two-character symbols are tried before one-character ones, so "<=" is not read
                // as "<" followed by "=".
                for (const QString &symbol : s_symbols) {
                    if (QStringView(s).mid(i).startsWith(symbol)) {
                        token.type = Token::Type::Symbol;
                        token.text = symbol;
                        i += symbol.size();
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    setError(QStringLiteral("unexpected character \"%1\"").arg(c), i);
                    return false;
                }
            }
            m_tokens << token;
        }
        // The End token closes the list, which lets current() and peek() always return a token.
        Token end;
        end.position = s.size();
        m_tokens << end;
        return true;
    }

    bool readNumber(qsizetype &i, Token &token)
    {
        const QString &s = m_format;
        qsizetype end = i;
        // A number is an optional "-", then digits, a fraction only when a digit follows ".", and
        // an exponent only when a digit follows "e" and its optional sign.
        if (s.at(end) == QLatin1Char('-')) {
            ++end;
        }
        while (end < s.size() && s.at(end).isDigit()) {
            ++end;
        }
        if (end < s.size() && s.at(end) == QLatin1Char('.') && end + 1 < s.size() && s.at(end + 1).isDigit()) {
            ++end;
            while (end < s.size() && s.at(end).isDigit()) {
                ++end;
            }
        }
        if (end < s.size() && (s.at(end) == QLatin1Char('e') || s.at(end) == QLatin1Char('E'))) {
            qsizetype exponent = end + 1;
            if (exponent < s.size() && (s.at(exponent) == QLatin1Char('+') || s.at(exponent) == QLatin1Char('-'))) {
                ++exponent;
            }
            if (exponent < s.size() && s.at(exponent).isDigit()) {
                end = exponent;
                while (end < s.size() && s.at(end).isDigit()) {
                    ++end;
                }
            }
        }
        // A word character right after the number is refused. "12abc" fails, and so does "1ex",
        // because its "e" was not taken as an exponent.
        if (end < s.size() && isWordPart(s.at(end))) {
            setError(QStringLiteral("malformed number"), i);
            return false;
        }
        token.type = Token::Type::Number;
        token.text = s.mid(i, end - i);
        i = end;
        return true;
    }

    bool readString(qsizetype &i, Token &token)
    {
        const QString &s = m_format;
        const QChar quote = s.at(i);
        QString text;
        qsizetype j = i + 1;
        while (j < s.size() && s.at(j) != quote) {
            QChar c = s.at(j);
            if (c == QLatin1Char('\\')) {
                // A backslash as the last character leaves the loop with j short of a closing
                // quote, which is then reported as unterminated.
                if (j + 1 >= s.size()) {
                    break;
                }
                const QChar next = s.at(j + 1);
                j += 2;
                switch (next.unicode()) {
                case 'n':
                    text += QLatin1Char('\n');
                    break;
                case 'r':
                    text += QLatin1Char('\r');
                    break;
                case 't':
                    text += QLatin1Char('\t');
                    break;
                case 'u': {
                    bool ok = false;
                    const uint code = j + 4 <= s.size() ? s.mid(j, 4).toUInt(&ok, 16) : 0;
                    if (!ok) {
                        setError(QStringLiteral("malformed \\u escape"), j);
                        return false;
                    }
                    text += QChar(static_cast<char16_t>(code));
                    j += 4;
                    break;
                }
                default:
                    text += next;
                }
                continue;
            }
            text += c;
            ++j;
        }
        // The end of the format was reached without the closing quote; the error points at the
        // opening quote.
        if (j >= s.size()) {
            setError(QStringLiteral("unterminated string"), i);
            return false;
        }
        token.type = Token::Type::String;
        token.text = text;
        i = j + 1;
        return true;
    }

    // --- Grammar ---

    const Token &current() const { return m_tokens.at(m_index); }
    // Looking ahead past the end yields the End token rather than leaving the list.
    const Token &peek(int ahead = 1) const { return m_tokens.at(std::min(m_index + ahead, m_tokens.size() - 1)); }
    void advance()
    {
        // advance never moves past End, so once the tokens run out every lookup sees End.
        if (m_index + 1 < m_tokens.size()) {
            ++m_index;
        }
    }
    bool isWord(const Token &token, const char *word) const
    {
        // Keywords are case-insensitive, so "and", "Nil" and "truepredicate" are recognised as
        // keywords.
        return token.type == Token::Type::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const Token &token, const char *symbol) const
    {
        return token.type == Token::Type::Symbol && token.text == QLatin1String(symbol);
    }
    bool expectSymbol(const char *symbol)
    {
        if (!isSymbol(current(), symbol)) {
            setError(QStringLiteral("\"%1\" expected").arg(QLatin1String(symbol)), current().position);
            return false;
        }
        advance();
        return true;
    }

    // Nesting is bounded, so a hostile text cannot exhaust the stack.
    bool enter()
    {
        // Depth counts only NOT and "(". Each caller lowers it again as soon as its nested parse
        // returns.
        if (++m_depth > kMaxDepth) {
            setError(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth), current().position);
            return false;
        }
        return true;
    }

    std::optional<QVPredicate> parseOr() { return parseChain(false); }
    std::optional<QVPredicate> parseAnd() { return parseChain(true); }

    // Operands joined by AND (&&) or by OR (||); AND binds tighter. A chain stays one flat compound.
    std::optional<QVPredicate> parseChain(bool conjunction)
    {
        // The two chain levels alternate: an OR chain's operands are AND chains, whose operands
        // are NOT terms. "a == 1 OR b == 2 AND c == 3" therefore groups as a == 1 OR (b == 2 AND c
        // == 3).
        const auto operand = [&] { return conjunction ? parseNot() : parseAnd(); };
        const auto atJoiner = [&] {
            return conjunction ? isWord(current(), "AND") || isSymbol(current(), "&&")
                               : isWord(current(), "OR") || isSymbol(current(), "||");
        };
        QList<QVPredicate> operands;
        do {
            if (!operands.isEmpty()) {
                // This skips the joiner just found by atJoiner, whether it was a word or a symbol.
                advance();
            }
            auto next = operand();
            if (!next) {
                return std::nullopt;
            }
            operands << *next;
        } while (atJoiner());
        return conjunction ? QVPredicate::andPredicate(operands) : QVPredicate::orPredicate(operands);
    }

    std::optional<QVPredicate> parseNot()
    {
        // NOT takes one primary, so "NOT a == 1 AND b == 2" means (NOT a == 1) AND b == 2;
        // repeated NOTs nest.
        if (isWord(current(), "NOT") || isSymbol(current(), "!")) {
            advance();
            if (!enter()) {
                return std::nullopt;
            }
            auto operand = parseNot();
            --m_depth;
            if (!operand) {
                return std::nullopt;
            }
            return QVPredicate::notPredicate(*operand);
        }
        return parsePrimary();
    }

    std::optional<QVPredicate> parsePrimary()
    {
        // Inside parentheses the grammar restarts at OR, which is the only way to group an OR
        // under an AND.
        if (isSymbol(current(), "(")) {
            advance();
            if (!enter()) {
                return std::nullopt;
            }
            auto inner = parseOr();
            --m_depth;
            if (!inner || !expectSymbol(")")) {
                return std::nullopt;
            }
            return inner;
        }
        // Because keywords ignore case, a key named like these two words must be written with "#".
        if (isWord(current(), "TRUEPREDICATE")) {
            advance();
            return QVPredicate::truePredicate();
        }
        if (isWord(current(), "FALSEPREDICATE")) {
            advance();
            return QVPredicate::falsePredicate();
        }
        return parseComparison();
    }

    std::optional<QVPredicate> parseComparison()
    {
        auto modifier = QVPredicate::Modifier::Direct;
        // ANY and SOME set the modifier; ALL and NONE are refused outright.
        if (isWord(current(), "ANY") || isWord(current(), "SOME")) {
            modifier = QVPredicate::Modifier::Any;
            advance();
        } else if (isWord(current(), "ALL") || isWord(current(), "NONE")) {
            setError(QStringLiteral("\"%1\" is not supported").arg(current().text), current().position);
            return std::nullopt;
        }
        const qsizetype leftPosition = current().position;
        auto left = parseExpression();
        if (!left) {
            return std::nullopt;
        }
        // ANY is refused on constants and SELF, e.g. "ANY 5 == x".
        if (modifier == QVPredicate::Modifier::Any && !left->isKeyPath()) {
            setError(QStringLiteral("ANY needs a key path"), leftPosition);
            return std::nullopt;
        }
        auto op = parseOperator();
        if (!op) {
            return std::nullopt;
        }
        // Options sit between the operator and the right side, as in "name CONTAINS[cd] %@".
        const int options = parseOptions();
        if (options < 0) {
            return std::nullopt;
        }
        const qsizetype rightPosition = current().position;
        auto right = parseExpression();
        if (!right) {
            return std::nullopt;
        }
        // Only a constant right side is checked here. Nil, lists, key paths and SELF pass, and the
        // evaluator treats a non-list single value as one candidate.
        if (*op == QVPredicate::Operator::In && right->isConstant() && right->constantValue().isValid() &&
            right->constantValue().typeId() != QMetaType::QVariantList) {
            setError(QStringLiteral("IN needs a collection"), rightPosition);
            return std::nullopt;
        }
        return QVPredicate::comparison(*left, *op, *right, options, modifier);
    }

    std::optional<QVPredicate::Operator> parseOperator()
    {
        using Op = QVPredicate::Operator;
        const Token &token = current();
        std::optional<Op> op;
        // Aliases are mapped here: "=" for "==", "<>" for "!=", and "=<" and "=>" for "<=" and
        // ">=".
        if (token.type == Token::Type::Symbol) {
            const QString &t = token.text;
            if (t == QLatin1String("==") || t == QLatin1String("=")) {
                op = Op::EqualTo;
            } else if (t == QLatin1String("!=") || t == QLatin1String("<>")) {
                op = Op::NotEqualTo;
            } else if (t == QLatin1String("<")) {
                op = Op::LessThan;
            } else if (t == QLatin1String("<=") || t == QLatin1String("=<")) {
                op = Op::LessThanOrEqualTo;
            } else if (t == QLatin1String(">")) {
                op = Op::GreaterThan;
            } else if (t == QLatin1String(">=") || t == QLatin1String("=>")) {
                op = Op::GreaterThanOrEqualTo;
            }
        } else if (isWord(token, "BEGINSWITH")) {
            op = Op::BeginsWith;
        } else if (isWord(token, "ENDSWITH")) {
            op = Op::EndsWith;
        } else if (isWord(token, "CONTAINS")) {
            op = Op::Contains;
        } else if (isWord(token, "LIKE")) {
            op = Op::Like;
        } else if (isWord(token, "IN")) {
            op = Op::In;
        } else if (isWord(token, "MATCHES") || isWord(token, "BETWEEN")) {
            setError(QStringLiteral("\"%1\" is not supported").arg(token.text), token.position);
            return std::nullopt;
        }
        if (!op) {
            setError(token.type == Token::Type::End ? QStringLiteral("operator expected")
                                                    : QStringLiteral("operator expected, found \"%1\"").arg(token.text),
                     token.position);
            return std::nullopt;
        }
        advance();
        return op;
    }

    // -1 on an error, else the option bits of "[c]", "[d]", "[cd]" (or none).
    int parseOptions()
    {
        if (!isSymbol(current(), "[")) {
            return 0;
        }
        advance();
        int options = 0;
        // "[cd]" is tokenized as "[", the word "cd" and "]". The letters must be lowercase c or d,
        // in any order, and repeats are allowed. "[]" gives no options.
        if (current().type == Token::Type::Word) {
            for (const QChar c : current().text) {
                if (c == QLatin1Char('c')) {
                    options |= QVPredicate::CaseInsensitive;
                } else if (c == QLatin1Char('d')) {
                    options |= QVPredicate::DiacriticInsensitive;
                } else {
                    setError(QStringLiteral("unknown option \"%1\"").arg(c), current().position);
                    return -1;
                }
            }
            advance();
        }
        if (!expectSymbol("]")) {
            return -1;
        }
        return options;
    }

    std::optional<QString> keyComponent()
    {
        const Token &token = current();
        // An escaped word is taken as is, with no reserved-word or validity check.
        if (token.type == Token::Type::EscapedWord) {
            advance();
            return token.text;
        }
        if (token.type == Token::Type::Word && !QVExpression::isReservedWord(token.text) &&
            QVExpression::isValidKeyComponent(token.text)) {
            advance();
            return token.text;
        }
        setError(QStringLiteral("key expected"), token.position);
        return std::nullopt;
    }

    // Further ".key" components after a first one.
    bool keyPathTail(QStringList &components)
    {
        // Each "." must be followed by a key component, so a trailing dot as in "sender." fails
        // with "key expected".
        while (isSymbol(current(), ".")) {
            advance();
            auto component = keyComponent();
            if (!component) {
                return false;
            }
            components << *component;
        }
        return validKeyPath(components);
    }

    bool validKeyPath(const QStringList &components)
    {
        // "tags.@count" passes. "@count.x" fails because @count is not last, and a lone "@count"
        // fails because no key precedes it. Both errors point at the token after the path.
        const qsizetype count = components.indexOf(QStringLiteral("@count"));
        if (count >= 0 && count != components.size() - 1) {
            setError(QStringLiteral("@count must end a key path"), current().position);
            return false;
        }
        if (count == 0) {
            setError(QStringLiteral("@count needs a key before it"), current().position);
            return false;
        }
        return true;
    }

    std::optional<QVariant> nextArgument(qsizetype position)
    {
        // Arguments are taken strictly in the order their markers appear in the format.
        if (m_nextArgument >= m_arguments.size()) {
            setError(QStringLiteral("too few arguments"), position);
            return std::nullopt;
        }
        return m_arguments.at(m_nextArgument++);
    }

    std::optional<QVExpression> parseExpression()
    {
        // The token is copied because advance moves current() on before the token's text and
        // position are used.
        const Token token = current();
        switch (token.type) {
        case Token::Type::End:
            setError(QStringLiteral("expression expected"), token.position);
            return std::nullopt;
        case Token::Type::Number:
            advance();
            return QVExpression::constant(numberValue(token.text));
        case Token::Type::String:
            advance();
            return QVExpression::constant(token.text);
        case Token::Type::KeyArgument: {
            advance();
            const auto argument = nextArgument(token.position);
            if (!argument) {
                return std::nullopt;
            }
            if (argument->typeId() != QMetaType::QString) {
                setError(QStringLiteral("%K needs a key path text"), token.position);
                return std::nullopt;
            }
            // The argument text is split at dots and each component checked. Reserved words are
            // not refused here because this text never passes the tokenizer, so %K with "IN" gives
            // the key IN.
            QStringList components = argument->toString().split(QLatin1Char('.'));
            for (const QString &component : components) {
                if (!QVExpression::isValidKeyComponent(component)) {
                    setError(QStringLiteral("\"%1\" is not a key path").arg(argument->toString()), token.position);
                    return std::nullopt;
                }
            }
            // The format may extend a %K path, e.g. "%K.name" with "sender" gives "sender.name".
            if (!keyPathTail(components)) {
                return std::nullopt;
            }
            return QVExpression::keyPath(components.join(QLatin1Char('.')));
        }
        case Token::Type::ValueArgument: {
            advance();
            const auto argument = nextArgument(token.position);
            if (!argument) {
                return std::nullopt;
            }
            // Arguments of a type that normalizedConstant refuses stop the parse, and the error
            // names that type.
            const auto value = QVExpression::normalizedConstant(*argument);
            if (!value) {
                setError(QStringLiteral("an argument of type %1 cannot be compared")
                             .arg(QString::fromLatin1(argument->metaType().name())),
                         token.position);
                return std::nullopt;
            }
            return QVExpression::constant(*value);
        }
        case Token::Type::Symbol:
            if (token.text == QLatin1String("{")) {
                return parseList();
            }
            setError(QStringLiteral("expression expected, found \"%1\"").arg(token.text), token.position);
            return std::nullopt;
        case Token::Type::EscapedWord:
        case Token::Type::Word:
            break;
        }
        // Only plain words are checked for keywords, so "#nil" and "#SELF" reach parseKeyPath as
        // keys.
        if (token.type == Token::Type::Word) {
            if (isWord(token, "nil") || isWord(token, "NULL")) {
                advance();
                return QVExpression::constant(QVariant());
            }
            if (isWord(token, "TRUE") || isWord(token, "YES")) {
                advance();
                return QVExpression::constant(true);
            }
            if (isWord(token, "FALSE") || isWord(token, "NO")) {
                advance();
                return QVExpression::constant(false);
            }
            if (isWord(token, "SELF")) {
                advance();
                // "SELF.name" is the same key path as "name"; the SELF prefix is dropped.
                if (!isSymbol(current(), ".")) {
                    return QVExpression::self();
                }
                advance();
                return parseKeyPath();
            }
            // A word directly followed by "(" is a literal function; unknown names are reported
            // there rather than read as keys.
            if (isSymbol(peek(), "(")) {
                return parseLiteralFunction();
            }
        }
        return parseKeyPath();
    }

    std::optional<QVExpression> parseKeyPath()
    {
        auto first = keyComponent();
        if (!first) {
            return std::nullopt;
        }
        QStringList components{*first};
        if (!keyPathTail(components)) {
            return std::nullopt;
        }
        return QVExpression::keyPath(components.join(QLatin1Char('.')));
    }

    static QVariant numberValue(const QString &text)
    {
        // "42" becomes a qlonglong. "1.5", "1e3" and "9223372036854775808" do not fit toLongLong
        // and become decimals parsed from the same text.
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok) {
            return whole;
        }
        return QVariant::fromValue(QVDecimal::fromString(text));
    }

    // DATE("2018-11-01T00:00:00.000Z") and OBJECT("Entity", 12): the text form of dates and stored objects.
    std::optional<QVExpression> parseLiteralFunction()
    {
        const Token name = current();
        advance();
        // The "(" is known to be there because parseExpression checked it with peek before
        // calling.
        advance(); // "("
        if (isWord(name, "DATE")) {
            const Token text = current();
            if (text.type != Token::Type::String) {
                setError(QStringLiteral("DATE needs a text"), text.position);
                return std::nullopt;
            }
            advance();
            // The text must be ISO 8601 as Qt::ISODateWithMs reads it; anything else is invalid.
            const QDateTime date = QDateTime::fromString(text.text, Qt::ISODateWithMs);
            // If the date is valid but ")" is missing, expectSymbol records its message first, and
            // setError keeps that message over the DATE one.
            if (!date.isValid() || !expectSymbol(")")) {
                setError(QStringLiteral("DATE needs an ISO 8601 date"), text.position);
                return std::nullopt;
            }
            return QVExpression::constant(date);
        }
        if (isWord(name, "OBJECT")) {
            const Token entity = current();
            if (entity.type != Token::Type::String) {
                setError(QStringLiteral("OBJECT needs an entity name"), entity.position);
                return std::nullopt;
            }
            advance();
            if (!expectSymbol(",")) {
                return std::nullopt;
            }
            const Token key = current();
            bool ok = false;
            // The key must be a Number token that fits qlonglong, so "1.5" is refused while "-3"
            // is accepted.
            const qlonglong number = key.text.toLongLong(&ok);
            if (key.type != Token::Type::Number || !ok) {
                setError(QStringLiteral("OBJECT needs an integer key"), key.position);
                return std::nullopt;
            }
            advance();
            if (!expectSymbol(")")) {
                return std::nullopt;
            }
            return QVExpression::constant(QVariant::fromValue(ObjectRef(entity.text, number)));
        }
        setError(QStringLiteral("unknown function \"%1\"").arg(name.text), name.position);
        return std::nullopt;
    }

    std::optional<QVExpression> parseList()
    {
        advance(); // "{"
        QVariantList items;
        // "{}" gives an empty list.
        if (!isSymbol(current(), "}")) {
            while (true) {
                const qsizetype position = current().position;
                auto item = parseExpression();
                if (!item) {
                    return std::nullopt;
                }
                // Items must be constants and lists do not nest, so "{a, 1}" and "{{1}}" are
                // refused.
                if (!item->isConstant() || item->constantValue().typeId() == QMetaType::QVariantList) {
                    setError(QStringLiteral("a list holds constants only"), position);
                    return std::nullopt;
                }
                items << item->constantValue();
                // After a comma another item is required, so "{1,}" fails when "}" is parsed as an
                // expression.
                if (isSymbol(current(), ",")) {
                    advance();
                    continue;
                }
                break;
            }
        }
        if (!expectSymbol("}")) {
            return std::nullopt;
        }
        return QVExpression::constant(items);
    }

    const QString &m_format;
    const QVariantList &m_arguments;
    QList<Token> m_tokens;
    qsizetype m_index = 0;
    qsizetype m_nextArgument = 0;
    // The current count of open NOT and parenthesis levels, compared with kMaxDepth.
    int m_depth = 0;
    // Empty until the first error; setError fills it once, together with its position.
    QString m_message;
    qsizetype m_errorPosition = 0;
};

} // namespace

// Each call parses with a fresh Parser, so no state carries over between format strings.
std::optional<QVPredicate> PredicateParser::parse(const QString &format, const QVariantList &arguments, QVError *error)
{
    return Parser(format, arguments).run(error);
}
