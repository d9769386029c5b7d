#pragma once
// One recognised word as the OCR engine driver hands it out: its box in pixels with the origin at the
// bottom left of the image, the engine's font guesses, its confidence and its text.

#include <QRectF>
#include <QString>

struct QVTesseractResult {
    QRectF frame; // x = left, y = image height - bottom, width = right - left, height = bottom - top
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool monospace = false;
    bool serif = false;
    bool smallCaps = false;
    int pointSize = 0;
    int fontID = -1; // -1: the engine has no font information (always so for its LSTM recogniser)
    float confidence = 0;
    QString text;
};
