#pragma once
// What the library window takes from drags and the clipboard: files (local file URLs) and web pages (http and
// https URLs), which go to the library's import service. Documents of the window's own list (the internal type)
// are not imported again.

#include <QStringList>

class QMimeData;
class QVOrdaloLibrary;

class QVPasteboardHelper {
public:
    static QStringList supportedTypes();
    static bool containsSupportedType(const QMimeData *data);
    // Hands the files and web addresses to the import service; false when there was nothing to import or no
    // library to import into.
    static bool handlePasteboard(const QMimeData *data, QVOrdaloLibrary *library);
};
