#pragma once
// The texts of a bank transfer: the transfer reason cleaned to the characters banks take, its split into the
// four reason lines of banking applications, and names and reasons made fit for a SEPA file (other scripts
// transliterated, the rest of the SEPA character set blanked, cut to the field's length).

#include <QString>
#include <QStringList>

#include <optional>

class PaymentReason {
public:
    // Letters a-z in either case, digits, blank, . , ; : ' + - / ( ) ? * [ ] { } ` ´ ~ ! " # % & < > ÷ = @ _ $ £
    // and the accented letters of the western European banking set in either case.
    static bool isAllowed(QChar c);

    // Every character outside the set by a blank (line ends kept, as "\n"), not collapsed, once the letters that
    // have no accent to lose are spelled out as banks spell them (Æ as AE, Ø as O, Ł as L, Þ as TH, Đ as D, Œ as OE,
    // ẞ as SS); nothing when only blanks and line ends remain.
    static std::optional<QString> normalizeReason(const QString &reason);

    // The reason as lines of at most 35 characters for the four reason fields: lines collapsed and those
    // shorter than 2 characters dropped, the first 140 characters kept, each line cut into 35-character pieces
    // while at least two non-blank characters remain. Always at least four entries (empty ones for none).
    static QStringList splitReasonInto4Lines(const QString &reason);

    // The text as a SEPA field: the letters above spelled out, characters of other scripts transliterated into
    // Latin, what is still outside the set blanked (control and direction characters too), white space collapsed,
    // cut to `maxLength` characters and trimmed.
    static QString sepaText(const QString &text, qsizetype maxLength);

    static constexpr qsizetype kLineLength = 35;
    static constexpr qsizetype kReasonLength = 140;
    static constexpr qsizetype kNameLength = 70;
};
