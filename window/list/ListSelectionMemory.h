#pragma once
// Remembers, for each library, the document selected in its list, and selects it again in the list's first
// answer, so that after a restart the window shows the document it showed (the sidebar brings back the node). Kept
// in the user defaults ("QVDocumentSelectionByLibrary": the library's path to the document's uid), beside the node
// left in each library; nothing is written into the library. A document no longer in the list is not sought
// elsewhere: the node shown stays the one restored.

#include <QObject>
#include <QString>

#include <functional>

class DocumentListModel;
class QVDocumentListArrayController;
class QVOrdaloLibrary;

class ListSelectionMemory : public QObject {
    Q_OBJECT
public:
    static inline const QString kSelectionKey = QStringLiteral("QVDocumentSelectionByLibrary");

    ListSelectionMemory(DocumentListModel *model, QVDocumentListArrayController *selection,
                        std::function<QVOrdaloLibrary *()> library, QObject *parent = nullptr);
    // Writes what it remembered when the list goes (its window closes), not only when the program ends.
    ~ListSelectionMemory() override;
    // Remembers no more: the list leaves the window, and what its teardown does to the selection is not the user's.
    void stop();

private:
    QString libraryKey() const;
    void restore();
    void store();

    DocumentListModel *m_model;
    QVDocumentListArrayController *m_selection;
    std::function<QVOrdaloLibrary *()> m_library;
    // Until the first answer has been taken: the selections made before it (none, the inbox's first) are not
    // the user's.
    bool m_restored = false;
    bool m_stored = false;
    bool m_stopped = false;
};
