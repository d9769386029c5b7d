#pragma once
// The application's document controller: exactly one library open at a time. Opening a library first closes the
// open one (which saves itself), a second opening while one is under way is dropped, no untitled library is ever
// made, and the error of that refusal is never shown. Every opening records the library's location as the one to
// reopen at the next launch. Headless (display off) it is also what the scripting commands and tests open with.

#include "model/QVOrdaloLibrary.h"

#include "kit/QVError.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QVLibraryController : public QObject {
    Q_OBJECT
public:
    // (library or null, whether it was open already, error when it is null)
    using Completion = std::function<void(QVOrdaloLibrary *library, bool alreadyOpen, const QVError &error)>;

    static inline const QString kLastOpenDocumentKey = QStringLiteral("QVPrefLastOpenDocument");

    // The shared controller, made on first use (the application makes it at launch).
    static QVLibraryController *sharedController();

    // The open libraries (at most one); the first is the library of the application.
    QList<QVOrdaloLibrary *> documents() const;
    QVOrdaloLibrary *currentLibrary() const;
    bool isCurrentlyOpening() const { return m_isCurrentlyOpening; }

    // Opens the library at the URL after closing the open one; with `display`, without waiting for the check of
    // its store (QVLibrary::setChecksStoreInBackground). A request while another runs is logged and
    // dropped (its completion never runs); when the open library refuses to close, nothing opens and the
    // completion does not run either. An open the user stopped (QVLibrary::wasStoppedByUser) opens the library
    // they had again, with a quiet error (code 1) for the completion; without one the error is shown where the
    // caller goes back to. The library remembered for the next launch stays the one it was.
    void openDocument(const QUrl &url, bool display, const Completion &completion);
    // Closes every open library; false (and all stay open) when one refuses.
    bool closeAllDocuments();
    // Never makes a library: null with the error of code 1, which presentError keeps from the user.
    QVOrdaloLibrary *openUntitledDocument(QVError *error = nullptr);
    // Code 1 is not shown (false); any other error is logged as "Library Error %@" and shown.
    bool presentError(const QVError &error);

signals:
    void libraryOpened(QVOrdaloLibrary *library);
    void libraryClosed();
    // The check of an open library's store, run beside its open, found damage (nothing more is written to it):
    // the application opens it again, which offers the repair. Queued after the library's own handling.
    void libraryFoundDamaged(const QUrl &url);

private:
    QVLibraryController() = default;
    void installLibraryAccess(QVOrdaloLibrary *library);

    QList<QVOrdaloLibrary *> m_documents;
    bool m_isCurrentlyOpening = false;
};
