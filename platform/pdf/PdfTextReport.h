#pragma once
// A JSON picture of a PDF's text for diagnostics: Creator, Producer and per page the text, the media and
// crop boxes, the rotation, the links and every word with its box in page space ("box": origin at the bottom
// left) and in the shown media box ("viewBox": origin at the top left, rotation applied, the form
// pdftotext -bbox-layout reports), its font name and size.

#include "platform/pdf/PdfDocument.h"

#include <QJsonObject>

QJsonObject pdfTextReport(const PdfDocument &pdf);
