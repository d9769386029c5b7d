#include "recognition/QVTesseract.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "platform/queue/QVSerialQueue.h"
#include "recognition/QVProcessOCRProtocol.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <QMutex>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <stdexcept>

namespace {

const QString kSafeOCRQueue = QStringLiteral("Safe OCR");
const QString kSystemDataFolder = QStringLiteral("/usr/share/tesseract-ocr/5");

// The characters a word may hold. The blank stays in: without it the LSTM recogniser fuses each line into
// one word. No ";", "&", "_", brackets, double quote, multiplication or division sign.
const QString kWhitelist = QStringLiteral(
    " 1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#().,?!*:'\u2019/=-+%$\u20AC\u00A3\u00A5@"
    "\u00BF\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF"
    "\u00D0\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD\u00DE\u00DF\u00E0\u00E1"
    "\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F0\u00F1\u00F2"
    "\u00F3\u00F4\u00F5\u00F6\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF\u0160\u0161\u0152\u0153\u017D"
    "\u017E\u0178");

QMutex s_folderMutex;
QString s_defaultFolder;

// The abort guard's state is process-wide and valid only while a recognition runs; the "Safe OCR" queue
// keeps recognitions from overlapping.
sigjmp_buf s_jumpPoint;
std::atomic<bool> s_guardArmed{false};
pthread_t s_recognisingThread;
struct sigaction s_previousAction;

// Runs inside the signal: no logging, no allocation. An abort on the recognising thread jumps back to the
// recognition; any other SIGABRT goes on to whoever handled it before us, so real crashes stay crashes.
void abortGuard(int signal, siginfo_t *info, void *context)
{
    if (s_guardArmed.load() && pthread_equal(pthread_self(), s_recognisingThread)) {
        s_guardArmed.store(false);
        siglongjmp(s_jumpPoint, 1);
    }
    if (s_previousAction.sa_flags & SA_SIGINFO) {
        if (s_previousAction.sa_sigaction)
            s_previousAction.sa_sigaction(signal, info, context);
    } else if (s_previousAction.sa_handler == SIG_DFL) {
        // Delivered again once this handler returns, now with the default action.
        ::signal(SIGABRT, SIG_DFL);
        ::raise(SIGABRT);
    } else if (s_previousAction.sa_handler != SIG_IGN) {
        s_previousAction.sa_handler(signal);
    }
}

// The engine's OpenMP runtime gives a parallel region a thread per core; with one thread a recognition took up
// to 30 times less on a busy machine. The runtime reads OMP_THREAD_LIMIT only when it is loaded, before main(),
// but its active-levels setting belongs to each calling thread: none active runs every region on that thread
// alone. A limit the user set in the environment is theirs and stays.
void confineEngineToCallingThread()
{
    static const bool userLimit = qEnvironmentVariableIsSet("OMP_THREAD_LIMIT");
    thread_local bool confined = false;
    if (userLimit || confined)
        return;
    omp_set_max_active_levels(0);
    confined = true;
}

enum class Outcome { Finished, Aborted, Exception };

// Kept apart from any object with a destructor: the jump back skips the frames in between.
Outcome guardedRecognize(tesseract::TessBaseAPI *api, tesseract::ETEXT_DESC *monitor, int *returnCode)
{
    struct sigaction guard = {};
    guard.sa_sigaction = abortGuard;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    s_recognisingThread = pthread_self();
    sigaction(SIGABRT, &guard, &s_previousAction);

    volatile Outcome outcome = Outcome::Finished;
    if (sigsetjmp(s_jumpPoint, 1) == 0) {
        s_guardArmed.store(true);
        try {
            *returnCode = api->Recognize(monitor);
        } catch (const std::invalid_argument &) {
            outcome = Outcome::Exception;
        }
        s_guardArmed.store(false);
    } else {
        outcome = Outcome::Aborted;
    }
    // Give the handler back, so a crash reporter installed before us sees later aborts again.
    sigaction(SIGABRT, &s_previousAction, nullptr);
    return outcome;
}

bool cancelTrampoline(void *driver, int words)
{
    return static_cast<QVTesseract *>(driver)->tesseractCancelCallbackFunction(words);
}

} // namespace

void QVTesseract::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QVSerialQueue::named(kSafeOCRQueue);
        if (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT") &&
            qEnvironmentVariable("OMP_THREAD_LIMIT") != QLatin1String("1"))
            QVLogWarn(QStringLiteral("OMP_THREAD_LIMIT is not 1: text recognition runs much slower"));
        QMutexLocker locker(&s_folderMutex);
        if (s_defaultFolder.isEmpty())
            s_defaultFolder = kSystemDataFolder;
    });
}

QString QVTesseract::defaultDataFolder()
{
    QMutexLocker locker(&s_folderMutex);
    return s_defaultFolder.isEmpty() ? kSystemDataFolder : s_defaultFolder;
}

QString QVTesseract::version()
{
    return QString::fromUtf8(tesseract::TessBaseAPI::Version());
}

QVTesseract::QVTesseract(const QString &folder, const QString &language)
{
    Q_UNUSED(language) // the engine always reads English
    initialize();
    QString path = folder.isEmpty() ? defaultDataFolder() : folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QStringLiteral("tessdata/");
    m_dataPath = path;

    m_monitor = std::make_unique<tesseract::ETEXT_DESC>();
    m_monitor->cancel = cancelTrampoline;
    m_monitor->cancel_this = this;

    // The engine takes the data folder as an argument: no TESSDATA_PREFIX, no setenv from worker threads.
    confineEngineToCallingThread();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const bool success = api->Init(m_dataPath.toUtf8().constData(), "eng", tesseract::OEM_LSTM_ONLY) == 0;
    QVAssertMsg(success, QStringLiteral("!!(success)"));
    if (!success) {
        api->End();
        return;
    }
    m_api = std::move(api);
}

QVTesseract::~QVTesseract()
{
    if (m_monitor) {
        m_monitor->cancel = nullptr;
        m_monitor->cancel_this = nullptr;
    }
    if (m_api) {
        m_api->Clear();
        m_api->End();
    }
    QVLogVerbose(QStringLiteral("Dealloc Tesseract"));
}

void QVTesseract::setBitmapImageRep(const QImage &image, double dpi)
{
    m_imageRep = image;
    m_imageDPI = dpi;
}

void QVTesseract::setCustomVariables()
{
    m_api->SetVariable("tessedit_char_whitelist", kWhitelist.toUtf8().constData());
    // The engine's own chatter ("Estimating resolution as …") would go to stderr; failures come back as codes.
    m_api->SetVariable("debug_file", "/dev/null");
}

bool QVTesseract::setupForRecognize()
{
    m_api->Clear();
    m_hasResults = false;
    setCustomVariables();
    QVAssertMsg(!m_imageRep.isNull(), QStringLiteral("!!(_imageRep)"));
    QVAssertMsg(m_imageRep.width() > 0, QStringLiteral("!!(_imageSize.width > 0)"));
    QVAssertMsg(m_imageRep.height() > 0, QStringLiteral("!!(_imageSize.height > 0)"));
    if (m_imageRep.isNull() || m_imageRep.width() <= 0 || m_imageRep.height() <= 0)
        return false;
    if (m_imageRep.format() != QImage::Format_Grayscale8)
        m_imageRep = m_imageRep.convertToFormat(QImage::Format_Grayscale8);
    m_imageHeight = m_imageRep.height();
    // The real pixel width and the padded row length: Qt's rows are 4-byte aligned.
    m_api->SetImage(m_imageRep.constBits(), m_imageRep.width(), m_imageRep.height(), 1,
                    static_cast<int>(m_imageRep.bytesPerLine()));
    if (m_imageDPI > 0)
        m_api->SetSourceResolution(qRound(m_imageDPI));
    return true;
}

bool QVTesseract::recognize()
{
    if (!m_api || m_imageRep.isNull())
        return false;
    confineEngineToCallingThread();
    if (!setupForRecognize())
        return false;
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
    // A fresh monitor each time: progress starts at 0 and no old deadline lingers.
    *m_monitor = tesseract::ETEXT_DESC();
    m_monitor->cancel = cancelTrampoline;
    m_monitor->cancel_this = this;
    m_monitor->set_deadline_msecs(m_deadlineMilliseconds);

    bool success = false;
    QVSerialQueue::named(kSafeOCRQueue).barrierSync([&] {
        int returnCode = -1;
        confineEngineToCallingThread();
        const Outcome outcome = guardedRecognize(m_api.get(), m_monitor.get(), &returnCode);
        switch (outcome) {
        case Outcome::Finished:
            QVLogInfo(QStringLiteral("Tesseract Recognize return code %1").arg(returnCode));
            success = returnCode == 0;
            break;
        case Outcome::Exception:
            QVLogError(QStringLiteral("Exception was raised while recognizing."));
            break;
        case Outcome::Aborted:
            // Logged here, after the jump: the signal handler itself must not log.
            QVLogError(QStringLiteral("Skipping SIGABRT"));
            QVLogError(QStringLiteral("Aborted!"));
            break;
        }
    });
    m_hasResults = success;
    return success;
}

void QVTesseract::forEachWord(const std::function<void(const QVTesseractResult &)> &block) const
{
    QVAssertMsg(static_cast<bool>(block), QStringLiteral("!!(block)"));
    if (!m_api || !m_hasResults)
        return;
    std::unique_ptr<tesseract::ResultIterator> iterator(m_api->GetIterator());
    if (!iterator)
        return;
    const auto level = tesseract::RIL_WORD;
    do {
        std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
        if (!utf8 || utf8[0] == '\0')
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        iterator->BoundingBox(level, &left, &top, &right, &bottom);
        QVTesseractResult result;
        result.frame = QRectF(left, m_imageHeight - bottom, right - left, bottom - top);
        result.confidence = iterator->Confidence(level);
        iterator->WordFontAttributes(&result.bold, &result.italic, &result.underlined, &result.monospace, &result.serif,
                                     &result.smallCaps, &result.pointSize, &result.fontID);
        result.text = QString::fromUtf8(utf8.get());
        if (block)
            block(result);
    } while (iterator->Next(level));
}

void QVTesseract::clear()
{
    if (m_api)
        m_api->Clear();
    m_hasResults = false;
    m_imageRep = QImage();
}

bool QVTesseract::tesseractCancelCallbackFunction(int words)
{
    if (m_monitor->ocr_alive == 1)
        m_monitor->ocr_alive = 0;
    tesseractProgressCallbackFunction(words);
    return m_delegate ? m_delegate->isCancelled() : false;
}

void QVTesseract::tesseractProgressCallbackFunction(int words)
{
    if (!m_delegate)
        return;
    QVOCRProgressInfo info;
    info.progress = m_monitor->progress;
    info.words = words;
    m_delegate->progressCallbackFunction(info);
}
