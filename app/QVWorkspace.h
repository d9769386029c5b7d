#pragma once
// Opening the product's web pages: the address gets the query item "ref" = "ordalo-<version>", so the page
// knows which version sent the reader, and the desktop opens it.

#include <QUrl>

class QVWorkspace {
public:
    static QUrl urlWithReference(const QUrl &url);
    // False when the desktop could not open it.
    static bool openURL(const QUrl &url);
};
