#include "values/templates/ExportFileName.h"

#include "kit/String.h"
#include "values/templates/QVToken.h"

namespace {

bool isDangling(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'_' || c == u',' || c == u';' || c == u'\u2013' || c == u'\u2014';
}

// The separators a template puts between its tokens are left dangling when a token renders empty (a document
// without contact gives "2024-03-12-"): each folder and the file name lose them at both ends, and a component
// left empty goes.
QString withoutDanglingSeparators(const QString &name)
{
    QStringList components;
    for (const QString &component : name.split(QLatin1Char('/'))) {
        qsizetype from = 0;
        qsizetype to = component.size();
        while (from < to && isDangling(component.at(from)))
            ++from;
        while (to > from && isDangling(component.at(to - 1)))
            --to;
        if (to > from)
            components.append(component.sliced(from, to - from));
    }
    return components.join(QLatin1Char('/'));
}

} // namespace

QString ExportFileName::torsoForObject(const TokenObject &object, const QVariant &nameTemplate)
{
    QString name = QVToken::stringForObject(object, nameTemplate);
    if (name.isEmpty())
        name = kFallbackTorso;
    name = qv::stringBySanitizingFileNameAcceptFolderSlashes(name);
    if (name.toLower().endsWith(QLatin1String(".pdf")))
        name.chop(4);
    // Dropping the ending can leave "a/." of "a/..pdf" or "a/" of "a/.pdf": sanitise once more, and a name
    // of nothing but separators and dots falls back like an empty expansion.
    name = withoutDanglingSeparators(qv::stringBySanitizingFileNameAcceptFolderSlashes(name));
    return name.isEmpty() ? kFallbackTorso : name;
}

QString ExportFileName::fileNameForObject(const TokenObject &object, const QVariant &nameTemplate)
{
    return torsoForObject(object, nameTemplate) + QStringLiteral(".pdf");
}
