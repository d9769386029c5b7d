#pragma once
// Serves the program's strings table to Qt's own translation: the layouts compiled into the code (their
// retranslateUi) and Pagewell ask QCoreApplication::translate, which asks the installed translators. The context
// takes no part, as with every lookup of the table. installForApplication() also loads Qt's catalog of the same
// language for the texts of Qt's own dialogs, menus and shortcuts, so that a language without a table of ours
// stays English throughout.

#include <QTranslator>

class LookupTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;

    // Installs both translators on the application (main thread, once the application object exists); answers
    // whether the program has a table of the user's language. Without one nothing is installed.
    static bool installForApplication();

    // While one lives on a thread, the translator answers nothing there: Qt's layout loader translates every text
    // of a layout, its attributes (key paths, defaults keys) too, and Qt 6.4 does so even when told not to; the
    // GUI kit's walk localises what a loaded layout shows.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };
};
