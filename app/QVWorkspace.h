#pragma once
// Opening the product's web pages: the address gets the query item "ref" = "ordalo-<version>", so the page
// knows which version sent the reader, and the desktop opens it.

#include <QUrl>

class QVWorkspace {
public:
    static QUrl urlWithReference(const QUrl &url);
    // The http or https address with a host that the text spells; empty for anything else (a file, a script).
    static QUrl webAddress(const QString &text);
    // False when the desktop could not open it.
    static bool openURL(const QUrl &url);
};
