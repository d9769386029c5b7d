// ordalo-tool ocr-words: one recognition of an image through the engine driver, with its progress calls, an
// optional cancel or deadline, and the words it found (box in pixels from the bottom left, confidence, text).

#include "ToolCommand.h"

#include "kit/QVImage.h"
#include "recognition/QVProcessOCRProtocol.h"
#include "recognition/QVTesseract.h"

namespace {

// Counts progress calls and reports cancellation once cancelAfter of them have arrived; with
// cancelAfter 3 the third call makes isCancelled true, and 0 or less never cancels.
class ToolDelegate : public QVProcessOCRProtocol {
public:
    int cancelAfter = 0;
    int calls = 0;
    // The count goes up before printing, and progress prints with no decimals, so 42.7 shows as
    // "43".
    void progressCallbackFunction(const QVOCRProgressInfo &info) override
    {
        ++calls;
        tool::out(QStringLiteral("progress %1 % words %2").arg(info.progress, 0, 'f', 0).arg(info.words));
    }
    // The const helper lets printResult ask the same question through a const reference without
    // touching the counters.
    bool isCancelled() override { return isCancelledNow(); }
    bool isCancelledNow() const { return cancelAfter > 0 && calls >= cancelAfter; }
};

// The reason for a false result is inferred from the delegate's counters, not reported by the
// driver: if the cancel threshold was reached it is put down to the delegate, otherwise to failure
// or the deadline.
void printResult(const QVTesseract &driver, bool recognized, const ToolDelegate &delegate)
{
    QString why;
    if (!recognized)
        why = delegate.isCancelledNow() ? QStringLiteral(" (cancelled by the delegate)")
                                        : QStringLiteral(" (failed or past the deadline)");
    tool::out(
        QStringLiteral("recognized: %1%2").arg(recognized ? QStringLiteral("true") : QStringLiteral("false"), why));
    if (!recognized)
        return;
    // Words print only after a successful recognition, one line each, e.g. "10 20 30 12 91.5
    // Total": frame x, y, width and height, the confidence to one decimal, then the text.
    driver.forEachWord([](const QVTesseractResult &word) {
        tool::out(QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(word.frame.x())
                      .arg(word.frame.y())
                      .arg(word.frame.width())
                      .arg(word.frame.height())
                      .arg(double(word.confidence), 0, 'f', 1)
                      .arg(word.text));
    });
}

} // namespace

ORDALO_TOOL_COMMAND("ocr-words", "ocr-words IMAGE [--cancel-after N] [--deadline-ms N] [--again]", ToolApp::Core,
                    [](const QStringList &args) {
                        const QString usage =
                            QStringLiteral("ocr-words IMAGE [--cancel-after N] [--deadline-ms N] [--again]");
                        QString input;
                        ToolDelegate delegate;
                        int deadline = 0;
                        bool again = false;
                        for (qsizetype i = 0; i < args.size(); ++i) {
                            const QString &arg = args.at(i);
                            if (arg == QLatin1String("--cancel-after") && i + 1 < args.size())
                                delegate.cancelAfter = args.at(++i).toInt();
                            else if (arg == QLatin1String("--deadline-ms") && i + 1 < args.size())
                                deadline = args.at(++i).toInt();
                            else if (arg == QLatin1String("--again"))
                                again = true;
                            else if (input.isEmpty() && !arg.startsWith(QLatin1String("-")))
                                input = arg;
                            else
                                return tool::usageError(usage);
                        }
                        if (input.isEmpty())
                            return tool::usageError(usage);
                        QVError error;
                        const QVImage image = QVImage::fromFile(input, &error);
                        if (image.isNull()) {
                            tool::err(QStringLiteral("%1: %2").arg(input, error.localizedDescription()));
                            return 1;
                        }
                        // The engine is initialized before the driver is built; a driver that did
                        // not start reports the data path it used.
                        QVTesseract::initialize();
                        QVTesseract driver;
                        if (!driver.isValid()) {
                            tool::err(QStringLiteral("OCR engine did not start (%1)").arg(driver.dataPath()));
                            return 1;
                        }
                        tool::out(QStringLiteral("engine %1").arg(QVTesseract::version()));
                        driver.setDelegate(&delegate);
                        // Without a positive --deadline-ms the driver keeps whatever deadline it
                        // already has.
                        if (deadline > 0)
                            driver.setDeadlineMilliseconds(deadline);
                        const double dpi = image.dpi();
                        // A resolution of 72 or less is passed as 0, so a 300 dpi scan goes in as
                        // 300 and a 72 dpi one as 0.
                        driver.setBitmapImageRep(image.image(), dpi > 72 ? dpi : 0);
                        printResult(driver, driver.recognize(), delegate);
                        // The second run clears the cancel threshold and the call count, restores
                        // the default deadline, and hands the image in again before recognizing.
                        if (again) {
                            tool::out(QStringLiteral("again, without cancel and with the default deadline"));
                            delegate.cancelAfter = 0;
                            delegate.calls = 0;
                            driver.setDeadlineMilliseconds(QVTesseract::kDefaultDeadlineMilliseconds);
                            driver.setBitmapImageRep(image.image(), dpi > 72 ? dpi : 0);
                            printResult(driver, driver.recognize(), delegate);
                        }
                        // Recognition that fails or is cancelled still exits 0; only an unreadable
                        // image or an engine that did not start returns 1.
                        return 0;
                    });
