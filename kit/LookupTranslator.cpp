/*
 * Answers Qt's translation requests from the program's strings table and installs that translator
 * together with Qt's own catalog. A thread-local counter lets a Pause silence the lookup on one
 * thread while other threads keep translating.
 */
#include "kit/LookupTranslator.h"

#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace {
// A count, not a flag, so nested Pauses on one thread stack; being thread-local, a Pause on one
// thread leaves every other thread translating.
thread_local int t_paused = 0;
} // namespace

LookupTranslator::Pause::Pause()
{
    ++t_paused;
}

LookupTranslator::Pause::~Pause()
{
    --t_paused;
}

QString LookupTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                    int n) const
{
    Q_UNUSED(context)
    Q_UNUSED(disambiguation)
    if (t_paused > 0)
        return {};
    // A null result makes Qt fall back to the next translator and finally to the source text; only
    // a found text has its three dots turned into the single ellipsis character.
    QString translated = qv::localizedString(QString::fromUtf8(sourceText), n);
    if (!translated.isNull())
        translated.replace(QStringLiteral("..."), QStringLiteral("…"));
    return translated;
}

bool LookupTranslator::isEmpty() const
{
    return qv::localizationLanguage().isEmpty();
}

bool LookupTranslator::installForApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    const QString language = qv::localizationLanguage();
    if (!app || language.isEmpty())
        return false;
    // Translators installed later are asked first: Qt's catalog answers for Qt's own texts before ours is asked.
    QCoreApplication::installTranslator(new LookupTranslator(app));
    auto *qt = new QTranslator(app);
    if (qt->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}
