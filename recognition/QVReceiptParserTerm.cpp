#include "recognition/QVReceiptParserTerm.h"

#include "kit/Assert.h"
#include "kit/QVRegex.h"
#include "kit/RegexProbe.h"
#include "kit/String.h"
#include "recognition/PatternEscape.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {

struct TermEntry {
    QString lang;
    QString key;
    QString firstWordFolded; // a text without it (case-folded) cannot hold the term
    qsizetype firstWordLength = 0;
    QVRegex rx;
    float weight = 0;
    QString type;
};

// One term a line, "term/weight". Terms of weight 0 or less are never searched for.
const char *const kGrossEn = "Final Amount/1\nGross Amount/1\nGrand Total/1.2\nOrder total/1\nPaid in full/1\n"
                             "Total/1\nAmount/0.8\nFinal/0.5\nGross/1\nPrice/0.5\nSum/0.5";
const char *const kGrossDe = "Rechnungsbetrag/1\nRechnungsendbetrag/1\nTotalbetrag/1\nzu zahlender Betrag/1\n"
                             "Gesamtbetrag/1\nGesamtsumme/1\nBetrag/1\nBrutto/1.5\nEndbetrag/0.9\nEndsumme/0.9\n"
                             "Gesamt/0.9\nSumme/0.9\nTotal/1\nZahlbetrag/1\nZahlung/1\nZwischensumme/-0.5\nBar/-1\n"
                             "Gegeben/-1\nGuthaben/0\nRückgeld/-1\nZurück/-1\nGesamtbrutto/1";
const char *const kTaxEn = "GST/1\nVAT/1\nTax/0.9\nTaxes/0.8\nState tax/1\nState taxes/1";
const char *const kTaxDe = "Mehrwertsteuer/1\nUmsatzsteuer/1\nUSt/1\nMwSt/1\nSteuer/0.5\nRabatt/-1\nVerpackung/-1\n"
                           "Versand/-1";

QList<TermEntry> buildList(const QString &type, const QList<QPair<QString, const char *>> &tables)
{
    QList<TermEntry> list;
    for (const auto &[lang, table] : tables) {
        const QStringList lines = QString::fromUtf8(table).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QStringList parts = qv::strip(line).split(QLatin1Char('/'));
            QVAssertMsg(parts.size() == 2, QStringLiteral("!!([parts count] == 2)"));
            if (parts.size() != 2)
                continue;
            const float weight = parts.at(1).toFloat();
            if (!(weight > 0))
                continue;
            TermEntry entry;
            entry.lang = lang;
            entry.key = parts.at(0).toLower();
            entry.firstWordFolded = entry.key.section(QLatin1Char(' '), 0, 0).toCaseFolded();
            entry.firstWordLength = entry.key.section(QLatin1Char(' '), 0, 0).size();
            // Words of a term may be separated by any run of white space, line ends included.
            const QString pattern =
                qv::escapedPatternForString(entry.key).replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
            // The letter class is matched as it stands ("(?-i:"): it holds every case of its letters already, so
            // the engine's case closure of it (the longest part of compiling all terms) adds no character.
            entry.rx = QVRegex(QStringLiteral("((?<!(?-i:[[:alpha:]]))%1(?!(?-i:[[:alpha:]])))").arg(pattern), 17);
            entry.weight = weight;
            entry.type = type;
            list.append(entry);
        }
    }
    return list;
}

const QList<TermEntry> &grossTerms()
{
    static const QList<TermEntry> list =
        buildList(QStringLiteral("gross"), {{QStringLiteral("en"), kGrossEn}, {QStringLiteral("de"), kGrossDe}});
    return list;
}

const QList<TermEntry> &taxTerms()
{
    static const QList<TermEntry> list =
        buildList(QStringLiteral("tax"), {{QStringLiteral("en"), kTaxEn}, {QStringLiteral("de"), kTaxDe}});
    return list;
}

void reportTerm(const TermEntry &entry, const QVRegexMatch &match, const QString &text,
                const QVReceiptParserTerm::Block &block, QVariantList &answer)
{
    const QVRegexMatch::Range whole = match.rangeAt(0);
    QVariantMap info{{QStringLiteral("lang"), entry.lang},
                     {QStringLiteral("key"), entry.key},
                     {QStringLiteral("weight"), double(entry.weight)},
                     {QStringLiteral("type"), entry.type}};
    if (block)
        block(text, {whole.start, whole.length}, info);
    answer.append(info);
}

// Where a term may start: not after an ASCII letter (the expression wants no letter before it), at an ASCII letter
// (listed under its lower case) or at another letter (left to the expression, which folds case fully).
struct TermStarts {
    QList<qsizetype> byLetter[26];
    QList<qsizetype> other;

    explicit TermStarts(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text.at(i).unicode();
            if (i > 0 && isAsciiTermLetter(text.at(i - 1).unicode()))
                continue;
            if (unit >= 0x80) {
                if (RegexProbe::mayFoldIntoAscii(text.at(i)))
                    other.append(i);
            } else if (isAsciiTermLetter(unit))
                byLetter[(unit | 0x20) - u'a'].append(i);
        }
    }
    static bool isAsciiTermLetter(char16_t unit)
    {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    }
};

QVariantList search(const QList<TermEntry> &list, const QString &text, const QVReceiptParserTerm::Block &block)
{
    QVariantList answer;
    // The folded text only when an ASCII look at the candidates cannot tell whether it holds a first word.
    std::optional<QString> folded;
    std::optional<TermStarts> starts;
    for (const TermEntry &entry : list) {
        const char16_t first = entry.key.isEmpty() ? 0 : entry.key.at(0).unicode();
        if (first < u'a' || first > u'z') {
            // Not a key these tables hold; searched everywhere.
            if (!folded)
                folded = text.toCaseFolded();
            if (folded->contains(entry.firstWordFolded))
                entry.rx.enumerateMatchesInString(
                    text, [&](const QVRegexMatch &match, bool *) { reportTerm(entry, match, text, block, answer); });
            continue;
        }
        if (!starts)
            starts.emplace(text);
        // The positions where the term's first word may stand, in order: those of its first letter and those of
        // units that are not ASCII.
        const QList<qsizetype> &sameLetter = starts->byLetter[first - u'a'];
        const QList<qsizetype> &other = starts->other;
        const QStringView firstWord = QStringView(entry.key).left(entry.firstWordLength);
        QList<qsizetype> candidates;
        bool spelt = false; // the first word stands in ASCII somewhere: the folded text holds it
        for (qsizetype a = 0, b = 0; a < sameLetter.size() || b < other.size();) {
            const qsizetype position = b >= other.size() || (a < sameLetter.size() && sameLetter.at(a) < other.at(b))
                                           ? sameLetter.at(a++)
                                           : other.at(b++);
            if (!RegexProbe::mayMatchCaseless(text, position, text.size(), firstWord))
                continue;
            candidates.append(position);
            const QStringView spelling = QStringView(text).mid(position, firstWord.size());
            spelt = spelt || std::all_of(spelling.begin(), spelling.end(), [](QChar c) { return c.unicode() < 0x80; });
        }
        if (candidates.isEmpty())
            continue;
        // A text whose case-folded form lacks the first word is not searched, as before the positions were known.
        if (!spelt) {
            if (!folded)
                folded = text.toCaseFolded();
            if (!folded->contains(entry.firstWordFolded))
                continue;
        }
        RegexProbe probe(entry.rx, text);
        qsizetype next = 0;
        for (const qsizetype candidate : std::as_const(candidates)) {
            if (candidate < next)
                continue;
            const QVRegexMatch match = probe.matchAt(candidate, text.size());
            if (!match.isValid())
                continue;
            const QVRegexMatch::Range whole = match.rangeAt(0);
            next = whole.start + std::max<qsizetype>(whole.length, 1);
            reportTerm(entry, match, text, block, answer);
        }
    }
    return answer;
}

} // namespace

QVariantList QVReceiptParserTerm::findInText(const QString &text, bool ocr, const Block &block) const
{
    Q_UNUSED(ocr);
    return search(grossTerms(), text, block);
}

QVariantList QVReceiptParserTerm::findTaxTermsInText(const QString &text, bool ocr, const Block &block) const
{
    Q_UNUSED(ocr);
    return search(taxTerms(), text, block);
}
