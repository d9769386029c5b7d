#pragma once
// Drives one instance of the OCR engine (tesseract 5, LSTM recogniser, English data): hands it one bitmap at
// a time, recognises it on the process-wide "Safe OCR" queue (so the process recognises one image at a
// time), reports progress to a delegate that may cancel, guards against an engine abort, and walks the words.
// One driver serves one OCR job on one thread.

#include "recognition/QVTesseractResult.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QVProcessOCRProtocol;

namespace tesseract {
class TessBaseAPI;
class ETEXT_DESC;
} // namespace tesseract

class QVTesseract {
public:
    static constexpr int kDefaultDeadlineMilliseconds = 60000;

    // Once per process, before any worker thread starts: makes the "Safe OCR" queue and settles the default
    // data folder. Later calls do nothing. The constructor calls it too, for programs that forget.
    static void initialize();
    // The folder that holds "tessdata" when a driver is made without one: the system's tesseract 5 data folder.
    static QString defaultDataFolder();
    // The engine's version ("5.3.0").
    static QString version();

    // `folder` holds "tessdata" (null: the default folder). The language is always "eng". Check isValid().
    explicit QVTesseract(const QString &folder = {}, const QString &language = QStringLiteral("eng"));
    ~QVTesseract();
    QVTesseract(const QVTesseract &) = delete;
    QVTesseract &operator=(const QVTesseract &) = delete;

    // False when the engine could not start (no language data).
    bool isValid() const { return m_api != nullptr; }
    const QString &dataPath() const { return m_dataPath; }

    // Not owned; it must outlive the recognitions it hears of.
    void setDelegate(QVProcessOCRProtocol *delegate) { m_delegate = delegate; }
    QVProcessOCRProtocol *delegate() const { return m_delegate; }

    // The image for the next recognition, any format (it is handed over as 8-bit gray), with its resolution
    // in pixels per inch (0: unknown, the engine estimates it).
    void setBitmapImageRep(const QImage &image, double dpi = 0);
    // How long a recognition may run; the default is 60 s.
    void setDeadlineMilliseconds(int milliseconds) { m_deadlineMilliseconds = milliseconds; }

    // True when the engine recognised the current image; false without an image, after a cancel, a passed
    // deadline, an engine error or an abort inside the engine (the words of a failed recognition are not
    // walked).
    bool recognize();
    // Calls `block` for every non-empty word of the last successful recognition, in reading order.
    void forEachWord(const std::function<void(const QVTesseractResult &)> &block) const;
    // Drops the engine's results and image.
    void clear();

    // The monitor's calls during a recognition; public for the engine's plain-function trampoline.
    bool tesseractCancelCallbackFunction(int words);
    void tesseractProgressCallbackFunction(int words);

private:
    bool setupForRecognize();
    void setCustomVariables();

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::unique_ptr<tesseract::ETEXT_DESC> m_monitor;
    QImage m_imageRep;
    double m_imageDPI = 0;
    int m_imageHeight = 0;
    int m_deadlineMilliseconds = kDefaultDeadlineMilliseconds;
    bool m_hasResults = false;
    QString m_dataPath;
    QVProcessOCRProtocol *m_delegate = nullptr;
};
