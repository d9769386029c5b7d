#pragma once
// QVLocalize: every text the program shows is written in English in the code and in the window layouts and
// translated when it is used; the English text itself is the key. The tables are Qt TS files with the English
// text as id, compiled with "lrelease -idbased" into the kit's resources (":/translations/ordalo_<lang>.qm").
// A text without a translation stays as it is; "..." becomes "…" only in translations.
//
// The prefix names the caller (usually its class name) and takes no part in the lookup.

#include <QString>

class QLocale;
class QObject;

namespace qv {

// The translation of the text from the current table; a null QString when the table has none.
QString localizedString(const QString &text);
// The same of a plural entry, in the form a count of `n` takes (n < 0: as a text without a count).
QString localizedString(const QString &text, int n);
// The text itself when empty; else its translation with every "..." replaced by "…", or null when none.
QString localizedStringWithPrefix(const QString &text, const QString &prefix = {});
// The translation, or the text itself: what the rest of the program calls.
QString localizeWithPrefix(const QString &text, const QString &prefix = {});
inline QString localize(const QString &text)
{
    return localizeWithPrefix(text);
}
// The translation of a text written in the code (UTF-8, as every source is), or the text itself.
inline QString localized(const char *text)
{
    return localize(QString::fromUtf8(text));
}

// A text about a count ("%n documents"), in the form the count takes in the table's language, "%n" replaced by the
// count as the user's locale writes it. The table's entry is a plural one whose id is the English `plural`;
// without it, English: `singular` for one, else `plural`. Never frame a translated word with an English count.
QString localizeCount(const QString &singular, const QString &plural, qint64 count);

// The translation from the table of `locale`'s language, whatever table the rest of the program uses: for
// names that go with the locale's own month and quarter names. The text itself when that table has none.
QString localizeForLocale(const QString &text, const QLocale &locale);

// Loads the table of a language ("de", "de_DE"; the first of the user's interface languages when empty).
// Answers whether a table was found; without one every text stays English. Safe to call at any time.
bool setLocalizationLanguage(const QString &language = {});
// The language of the loaded table; empty when none is loaded.
QString localizationLanguage();

// Localises an interface object and everything inside it, once after it was loaded: window titles, tool
// tips, button, label and action texts (not those of icon-only tool buttons), placeholders, group box and
// menu titles, action icon texts (toolbar labels), accessible names and descriptions, the items of combo boxes
// and the header titles of tables.
// Works on any QObject through its Qt properties, so the kit needs no widget library; item views are not
// entered. Main thread only.
void localizeObjectWithPrefix(QObject *object, const QString &prefix = {});

// What a menu's window-layout attributes ask (dynamic properties "localize", "prefix", "localizeprefix";
// keys matched after cutting a leading "IB" and "$", in lower case): the menu is localised with the prefix
// when asked. Menus call it once after loading. Answers whether the menu was localised.
bool localizeMenuFromAttributes(QObject *menu);

} // namespace qv
