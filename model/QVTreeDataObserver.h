#pragma once
// The library window's change observer: turns document changes into the window's update notifications,
// the tree, badge, PDF-view and document-count updates coalesced, table-cell updates at once with the
// document's object ID. The main view makes one and binds it to the library.

#include "model/QVDataObserver.h"

class QVTreeDataObserver : public QVDataObserver {
    Q_OBJECT
public:
    explicit QVTreeDataObserver(QObject *parent = nullptr);
};
