#pragma once
// How the library asks the user: an alert with a message, an informative text and buttons, run modally or as a
// sheet on the library window. The application installs one over its windows, tests install a scripted one.
// Without one every question counts as dismissed, which is the answer that changes nothing (no newer library
// opened, no store repaired, nothing deleted).

#include "kit/QVError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class LibraryPresenter {
public:
    enum class Style { Informational, Warning, Critical };
    struct Alert {
        Style style = Style::Warning;
        QString message;
        QString informativeText;
        QStringList buttons; // the first is the default button (Cancel first: Return and Escape cancel)
        // Shown below the texts (a widget; the model side only passes it on). Not owned.
        QObject *accessoryView = nullptr;
        // The window a sheet runs on (window-modal); none: application-modal. Not owned.
        QObject *window = nullptr;
        // When not empty, a check box of this title below the texts ("Never ask again"); its state when the alert
        // closes is written to `suppressed` (when set).
        QString suppressionTitle{};
        std::shared_ptr<bool> suppressed{};
        // When not empty, shown in a scrolling area below the texts: the whole of a long list, whose first few
        // entries the texts name (`firstOf`).
        QString details{};
    };

    virtual ~LibraryPresenter() = default;

    // The title of the chosen button; empty when the alert was dismissed.
    virtual QString runModal(const Alert &alert) = 0;
    // A sheet on the library window; the completion gets the chosen title.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; overrides keep it.
    virtual void runSheet(const Alert &alert, std::function<void(const QString &answer)> completion)
    {
        completion(runModal(alert));
    }

    // The installed presenter; null when none (not owned).
    static LibraryPresenter *current();
    static void setCurrent(LibraryPresenter *presenter);
    // Runs the alert with the installed presenter; without one logs it and answers "".
    static QString ask(const Alert &alert);
    static void askAsSheet(const Alert &alert, std::function<void(const QString &answer)> completion);
    // A critical alert of the error's description with the one button "OK".
    static Alert alertWithError(const QVError &error);

    // How many entries of a list an alert's texts name; the rest go to its details.
    static constexpr qsizetype kNamedEntries = 5;
    // The first entries of the list joined by `separator`, then "and N more" for the others, which the alert's
    // details list: an alert naming hundreds grew taller than the screen, its buttons out of reach.
    static QString firstOf(const QStringList &entries, const QString &separator);
    // Whether `firstOf` leaves entries out, so that the alert's details must list them.
    static bool leavesOut(const QStringList &entries) { return entries.size() > kNamedEntries + 1; }
    // The entries one a line as the alert's informative text, the first few of a long list only, and then every
    // one of them in its details.
    static void setEntries(Alert &alert, const QStringList &entries);
};
