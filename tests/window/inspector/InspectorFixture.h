/*
 * Each inspector test gets a library that is created and opened anew, the show defaults removed
 * and then registered again, and a single inspector made lazily on first use and destroyed before
 * the base tear-down. show() passes the IDs of the given documents to the inspector as its
 * represented object and then processes events. The panes it builds are then found by name through
 * the list view controller.
 */
#pragma once
// A headless library with the inspector's classes known (the bank pane's too), the show defaults of a fresh program,
// and documents made through the model in the main context.

#include "tests/support/LibraryTestSupport.h"

#include "window/bank/QVInfoBank.h"
#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVInfoViewController.h"
#include "window/inspector/QVViewControllersListedView.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QApplication>
#include <QWidget>

namespace inspectortest {

// Parses Latin-1 text such as "119" into a QVDecimal for gross amounts and recognised values.
inline QVDecimal dec(const char *text)
{
    return QVDecimal::fromString(QString::fromLatin1(text));
}

class InspectorTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        QVInfoViewController::registerClasses();
        QVInfoBank::registerClasses();
        auto &defaults = QVUserDefaults::standardUserDefaults();
        // Removing every key first keeps a value set by an earlier test (such as showTitle or
        // Debug) from carrying over; showReference, showTitle and Debug are then left without a
        // registered default.
        for (const char *key : {"showReference", "showTitle", "showTax", "showSender", "showCategory", "showTags",
                                "showNotes", "showPayment", "showBank", "Debug"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        defaults.registerDefaults({{QStringLiteral("showTax"), true},
                                   {QStringLiteral("showSender"), true},
                                   {QStringLiteral("showCategory"), true},
                                   {QStringLiteral("showTags"), true},
                                   {QStringLiteral("showNotes"), true},
                                   {QStringLiteral("showPayment"), true},
                                   {QStringLiteral("showBank"), true}});
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    void TearDown() override
    {
        // The inspector, which shows objects of the library's context, is destroyed before the
        // base class's tear-down runs.
        m_inspector.reset();
        LibraryTest::TearDown();
    }

    QVManagedObjectContext &moc() { return *m_library->moc(); }
    DocumentEntity *makeDocument(const QString &title, const char *gross = nullptr)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc());
        document->setTitle(title);
        document->setCurrencyCode(QStringLiteral("EUR"));
        if (gross)
            document->setGross(dec(gross));
        // Saving at once leaves the context without pending changes, so a test's later
        // hasChanges() check sees only what the inspector did.
        qv::saveAndHandleError(moc());
        return document;
    }
    // The inspector on screen (offscreen), showing the documents.
    QVInfoViewController &inspector()
    {
        // The first call configures the inspector, gives it a fixed 300×900 size, shows it and
        // makes it the active window, which the focus and key tests need.
        if (!m_inspector) {
            m_inspector = std::make_unique<QVInfoViewController>();
            m_inspector->configure();
            QWidget *view = m_inspector->view();
            view->resize(300, 900);
            view->show();
            QApplication::setActiveWindow(view);
        }
        return *m_inspector;
    }
    void show(const QList<DocumentEntity *> &documents)
    {
        QList<QVManagedObjectID> ids;
        for (const DocumentEntity *document : documents)
            ids.append(document->objectID());
        // No documents give a null QVariant, one gives its single ID and more give the list of
        // IDs.
        inspector().setRepresentedObject(ids.isEmpty()     ? QVariant()
                                         : ids.size() == 1 ? QVariant::fromValue(ids.first())
                                                           : QVariant::fromValue(ids));
        QApplication::processEvents();
    }
    QStringList panes() { return inspector().listViewController()->paneNames(); }
    template <class T> T *pane(const char *name)
    {
        // qobject_cast yields null when no pane of that name exists or it is of another class, so
        // callers assert on the result.
        return qobject_cast<T *>(inspector().listViewController()->paneController(QString::fromLatin1(name)));
    }

    QVOrdaloLibrary *m_library = nullptr;
    std::unique_ptr<QVInfoViewController> m_inspector;
};

} // namespace inspectortest
