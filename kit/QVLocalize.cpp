#include "kit/QVLocalize.h"

#include "kit/Coercion.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QMetaProperty>
#include <QMutex>
#include <QObject>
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

// Sets a text property to its translation when it holds a non-empty text.
void localizeProperty(QObject *object, const char *name, const QString &prefix)
{
    const QVariant value = object->property(name);
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    if (text.isEmpty())
        return;
    const QString translated = qv::localizeWithPrefix(text, prefix);
    if (translated != text)
        object->setProperty(name, translated);
}

void localizeModel(QAbstractItemModel *model, bool items, const QString &prefix)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!title.isEmpty())
            model->setHeaderData(column, Qt::Horizontal, qv::localizeWithPrefix(title, prefix), Qt::DisplayRole);
    }
    if (!items)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString text = model->data(index, Qt::DisplayRole).toString();
        if (!text.isEmpty())
            model->setData(index, qv::localizeWithPrefix(text, prefix), Qt::DisplayRole);
    }
}

void walk(QObject *object, const QString &prefix)
{
    if (auto *model = qobject_cast<QAbstractItemModel *>(object)) {
        // The item models a view or combo box owns: header titles, and a combo box's items.
        const QObject *owner = model->parent();
        localizeModel(model, owner && owner->inherits("QComboBox"), prefix);
        return;
    }
    localizeProperty(object, "windowTitle", prefix);
    localizeProperty(object, "toolTip", prefix);
    localizeProperty(object, "placeholderText", prefix);
    localizeProperty(object, "title", prefix);    // group boxes, menus
    localizeProperty(object, "iconText", prefix); // actions: the toolbar's palette label
    // What a screen reader says of a widget is shown text too.
    localizeProperty(object, "accessibleName", prefix);
    localizeProperty(object, "accessibleDescription", prefix);
    // A tool button that shows its icon only keeps its title (one without an icon shows its title); a combo box's
    // title is its current item.
    const bool iconOnly = object->inherits("QToolButton") && object->property("toolButtonStyle").toInt() == 0 &&
                          !object->property("icon").value<QIcon>().isNull();
    const bool editable =
        object->inherits("QAbstractSpinBox") || object->inherits("QTextEdit") || object->inherits("QPlainTextEdit");
    if (!iconOnly && !editable)
        localizeProperty(object, "text", prefix);
    // Item views: only their headers (through their models), never their inner widgets.
    if (object->inherits("QAbstractItemView")) {
        for (QObject *child : object->children()) {
            if (auto *model = qobject_cast<QAbstractItemModel *>(child))
                localizeModel(model, false, prefix);
        }
        return;
    }
    for (QObject *child : object->children())
        walk(child, prefix);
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

void localizeObjectWithPrefix(QObject *object, const QString &prefix)
{
    if (object)
        walk(object, prefix);
}

bool localizeMenuFromAttributes(QObject *menu)
{
    if (!menu)
        return false;
    bool localize = false;
    QString prefix;
    for (const QByteArray &name : menu->dynamicPropertyNames()) {
        const QString key = QString::fromUtf8(name);
        const QVariant value = menu->property(name.constData());
        // The fields' own names are set directly; "localizePrefix" thus gives a prefix without switching on.
        if (key == QStringLiteral("localize")) {
            localize = toBool(value);
            continue;
        }
        if (key == QStringLiteral("localizePrefix")) {
            prefix = toString(value);
            continue;
        }
        handleIBKey(key, {{{QStringLiteral("localize")}, [&] { localize = toBool(value); }},
                          {{QStringLiteral("prefix"), QStringLiteral("localizeprefix")}, [&] {
                               localize = true;
                               prefix = toString(value);
                           }}});
    }
    if (localize)
        localizeObjectWithPrefix(menu, prefix);
    return localize;
}

} // namespace qv
