#include "kit/QVLocalize.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QTranslator>
#include <QWriteLocker>

#include <limits>
#include <memory>
#include <mutex>

namespace {

// The loaded table. Lookups read it from any thread; a language switch replaces it whole.
struct Table {
    QReadWriteLock lock;
    std::shared_ptr<const QTranslator> translator;
    QString language;
    std::once_flag loadedOnce;
};

Table &table()
{
    static Table s_table;
    return s_table;
}

// The table of the first candidate language that has one ("de_DE" falls back to "de"), with that language.
std::pair<std::shared_ptr<const QTranslator>, QString> findTable(const QStringList &candidates)
{
    auto translator = std::make_shared<QTranslator>();
    for (const QString &candidate : candidates) {
        QString name = candidate;
        name.replace(u'-', u'_');
        for (const QString &tryName : {name, name.section(u'_', 0, 0)}) {
            // An exact file name: QTranslator::load would itself fall back from "de_DE" to "de".
            const QString file = QStringLiteral(":/translations/ordalo_%1.qm").arg(tryName);
            if (QFile::exists(file) && translator->load(file))
                return {std::move(translator), tryName};
        }
    }
    return {nullptr, QString()};
}

// Loads the table of a language (the user's interface languages when empty) and makes it the current one.
bool loadTable(const QString &language)
{
    auto [translator, loaded] = findTable(language.isEmpty() ? QLocale().uiLanguages() : QStringList{language});
    Table &t = table();
    QWriteLocker locker(&t.lock);
    t.translator = std::move(translator);
    t.language = loaded;
    return !loaded.isEmpty();
}

std::shared_ptr<const QTranslator> currentTranslator()
{
    Table &t = table();
    std::call_once(t.loadedOnce, [] { loadTable(QString()); });
    QReadLocker locker(&t.lock);
    return t.translator;
}

} // namespace

namespace qv {

bool setLocalizationLanguage(const QString &language)
{
    // An explicit choice replaces the automatic first load (waiting for it when it runs right now).
    std::call_once(table().loadedOnce, [] {});
    return loadTable(language);
}

QString localizationLanguage()
{
    currentTranslator();
    QReadLocker locker(&table().lock);
    return table().language;
}

QString localizedString(const QString &text)
{
    return localizedString(text, -1);
}

QString localizedString(const QString &text, int n)
{
    const std::shared_ptr<const QTranslator> translator = currentTranslator();
    if (!translator || text.isEmpty())
        return {};
    // Id-based tables live in the empty context; a missing id answers a null text.
    const QByteArray id = text.toUtf8();
    return translator->translate("", id.constData(), nullptr, n);
}

QString localizeForLocale(const QString &text, const QLocale &locale)
{
    static QMutex s_mutex;
    static QHash<QString, std::shared_ptr<const QTranslator>> s_tables; // by locale name, misses included
    std::shared_ptr<const QTranslator> translator;
    {
        QMutexLocker locker(&s_mutex);
        const QString name = locale.name();
        const auto found = s_tables.constFind(name);
        translator = found != s_tables.constEnd() ? *found : s_tables.insert(name, findTable({name}).first).value();
    }
    if (!translator || text.isEmpty())
        return text;
    const QByteArray id = text.toUtf8();
    const QString translated = translator->translate("", id.constData());
    return translated.isNull() ? text : translated;
}

QString localizedStringWithPrefix(const QString &text, const QString &prefix)
{
    Q_UNUSED(prefix)
    if (text.isEmpty())
        return text;
    QString translated = localizedString(text);
    if (translated.isNull())
        return {};
    return translated.replace(QStringLiteral("..."), QStringLiteral("…"));
}

QString localizeWithPrefix(const QString &text, const QString &prefix)
{
    const QString translated = localizedStringWithPrefix(text, prefix);
    return translated.isNull() ? text : translated;
}

QString localizeCount(const QString &singular, const QString &plural, qint64 count)
{
    // The table picks the form by its language's plural rules, which read the count's last digits.
    const qint64 magnitude = count < 0 ? -count : count;
    const int n = int(magnitude > std::numeric_limits<int>::max() ? magnitude % 1000000 + 1000000 : magnitude);
    QString text = localizedString(plural, n);
    if (text.isNull())
        text = magnitude == 1 ? singular : plural;
    else
        text.replace(QStringLiteral("..."), QStringLiteral("…"));
    return text.replace(QStringLiteral("%n"), QLocale().toString(count));
}

} // namespace qv
