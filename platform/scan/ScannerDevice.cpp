/*
 * Wraps one SANE device that lives in a helper process: each operation is a request over a
 * sanebackend::Session, and the option descriptors are cached in the session's options list by
 * reloadOptions, which runs again after every option is set. optionIndex turns a SANE option name
 * into an index for the typed option/setOption pair, and the source, resolution and mode helpers
 * build on those to match the program's notions to each backend's own values. scanPage sends
 * Start, Parameters and chunked Read requests for each frame, gathers the frames into a PageData
 * and converts it with toImage. m_scanning records that a Start went out since the last endScan,
 * so a Cancel request is sent only then; m_cancelled carries a cancel() from another thread into
 * the scan loop.
 */
#include "platform/scan/ScannerDevice.h"

#include "platform/scan/SaneBackend_p.h"

#include "kit/Log.h"

#include <QCoreApplication>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <sane/saneopts.h>

namespace {

// Every scan error is an Ordinary QVError carrying only the given text.
QVError scanError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

void setError(QVError *error, const QString &description)
{
    // Callers that only need the return value pass a null pointer, and the text is then dropped.
    if (error)
        *error = scanError(description);
}

// Data asked of the helper at a time.
constexpr int kReadChunk = 256 * 1024;

// The words of the sources that name each unit, checked in this order.
ScannerDevice::FunctionalUnit unitOfSource(const QString &source)
{
    // Matching is on lower-cased substrings, so the backend's capitalisation does not matter; a
    // source matching none of the words, such as "Normal", counts as a flatbed.
    const QString lower = source.toLower();
    // Tested first because a name like "Negative Film" also contains "film", which would otherwise
    // map it to the positive unit.
    if (lower.contains(QLatin1String("negative")))
        return ScannerDevice::FunctionalUnit::NegativeTransparency;
    if (lower.contains(QLatin1String("transparency")) || lower.contains(QLatin1String("tma")) ||
        lower.contains(QLatin1String("slide")) || lower.contains(QLatin1String("film")) ||
        lower.contains(QLatin1String("positive")))
        return ScannerDevice::FunctionalUnit::PositiveTransparency;
    // Duplex sources are grouped with the feeder, so "ADF Front" and "ADF Duplex" both give
    // DocumentFeeder.
    if (lower.contains(QLatin1String("adf")) || lower.contains(QLatin1String("feeder")) ||
        lower.contains(QLatin1String("automatic")) || lower.contains(QLatin1String("duplex")))
        return ScannerDevice::FunctionalUnit::DocumentFeeder;
    return ScannerDevice::FunctionalUnit::Flatbed;
}

// One page as SANE delivers it: one frame for gray and interleaved colour, three for three-pass colour.
struct PageData {
    // Holds the most recent frame's parameters; toImage uses them for every band of a three-pass
    // page.
    SANE_Parameters parameters{};
    // Set as soon as an RGB or single-colour frame arrives.
    bool color = false;
    QByteArray gray;     // SANE_FRAME_GRAY or SANE_FRAME_RGB data
    QByteArray bands[3]; // SANE_FRAME_RED, _GREEN, _BLUE
    // The smallest line count over all frames, so every band has at least this many rows.
    int lines = 0;
};

// A sample scaled to 16 bits. Depth 1 gray is inverted: SANE's set bit is black.
quint16 sampleAt(const uchar *line, int index, int depth, bool grayBits)
{
    // Depth 1 reads bits most significant first, depth 8 is widened by 257, and any other depth is
    // read as a 16-bit sample.
    switch (depth) {
    case 1: {
        // Bit 10 of a line, for example, is in byte 1 under mask 0x80 >> 2 = 0x20.
        const bool set = line[index / 8] & (0x80 >> (index % 8));
        // With grayBits a set bit gives 0 (black) and a clear bit 0xFFFF; without it a set bit
        // gives full intensity.
        return (set != grayBits) ? 0xFFFF : 0;
    }
    case 8:
        // Multiplying by 257 maps 255 to 0xFFFF exactly and 128 to 32896.
        return quint16(line[index] * 257);
    default: {
        quint16 value;
        // memcpy reads the two bytes without needing the line to be aligned for quint16.
        std::memcpy(&value, line + 2 * index, 2); // host byte order, as SANE sends it
        return value;
    }
    }
}

// Answers a null image when the page has no width or no lines; scanPage reports that as an I/O
// error.
QImage toImage(const PageData &page)
{
    const SANE_Parameters &p = page.parameters;
    const int width = p.pixels_per_line;
    const int height = page.lines;
    if (width <= 0 || height <= 0)
        return {};
    if (!page.color) {
        if (p.depth == 1) {
            // The colour table puts white at index 0 and black at 1, and Format_Mono packs bits
            // most significant first, so SANE's bit rows, where a set bit is black, copy byte for
            // byte with no inversion.
            QImage image(width, height, QImage::Format_Mono);
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            // Only the packed bytes of each row are copied: width 10 takes 2 bytes. Source rows
            // may be padded to bytes_per_line, and QImage rows to their own stride.
            const int bytes = (width + 7) / 8;
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), page.gray.constData() + qsizetype(y) * p.bytes_per_line, bytes);
            return image;
        }
        // 16-bit gray is copied raw in host order, which is also how Format_Grayscale16 stores its
        // samples.
        const bool wide = p.depth == 16;
        QImage image(width, height, wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            // Each source row starts at y * bytes_per_line, not at y * width, because of that
            // padding.
            const auto *line = reinterpret_cast<const uchar *>(page.gray.constData()) + qsizetype(y) * p.bytes_per_line;
            std::memcpy(image.scanLine(y), line, size_t(width) * (wide ? 2 : 1));
        }
        return image;
    }
    const bool wide = p.depth == 16;
    // Colour at depth 1 also lands in RGB888: sampleAt gives each channel 0 or 0xFFFF.
    QImage image(width, height, wide ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    // Decided by the last frame's format; a three-pass page ends on a single-colour frame and so
    // takes its samples from the bands.
    const bool interleaved = p.format == SANE_FRAME_RGB;
    for (int y = 0; y < height; ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            quint16 rgb[3];
            for (int c = 0; c < 3; ++c) {
                // In interleaved data channel c of pixel x is sample x * 3 + c; in a band it is
                // sample x.
                const QByteArray &data = interleaved ? page.gray : page.bands[c];
                const auto *line = reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * p.bytes_per_line;
                rgb[c] = sampleAt(line, interleaved ? x * 3 + c : x, p.depth, false);
            }
            if (wide) {
                // Eight bytes per pixel, with the alpha channel always opaque.
                const QRgba64 pixel = QRgba64::fromRgba64(rgb[0], rgb[1], rgb[2], 0xFFFF);
                std::memcpy(out + x * 8, &pixel, 8);
            } else {
                // The high byte is kept, so 32896 becomes 128.
                out[x * 3] = uchar(rgb[0] >> 8);
                out[x * 3 + 1] = uchar(rgb[1] >> 8);
                out[x * 3 + 2] = uchar(rgb[2] >> 8);
            }
        }
    }
    return image;
}

} // namespace

// Loads the option descriptors at once, so optionIndex works as soon as open returns.
ScannerDevice::ScannerDevice(QString name, std::unique_ptr<sanebackend::Session> session)
    : m_name(std::move(name)), m_session(std::move(session))
{
    reloadOptions();
}

ScannerDevice::~ScannerDevice()
{
    // Closing the session closes the device in the helper and ends it.
    if (m_scanning)
        m_session->request(sanewire::Writer().integer(sanewire::Cancel));
}

// Each device starts its own helper, which holds only one open handle at a time; a helper that
// cannot start reports the reason given by Session::start.
std::unique_ptr<ScannerDevice> ScannerDevice::open(const QString &name, QVError *error)
{
    QString reason;
    std::unique_ptr<sanebackend::Session> session = sanebackend::Session::start(&reason);
    if (!session) {
        setError(error, QCoreApplication::translate("", "Scanners cannot be used: %1").arg(reason));
        return nullptr;
    }
    const sanebackend::Reply reply =
        session->request(sanewire::Writer().integer(sanewire::Open).text(name.toUtf8().toStdString()));
    // On failure the session is dropped when this function returns.
    if (reply.status != SANE_STATUS_GOOD) {
        QVLogError(QStringLiteral("Scanner: cannot open %1: %2").arg(name, reply.text));
        setError(error,
                 QCoreApplication::translate("", "The scanner \"%1\" could not be opened: %2").arg(name, reply.text));
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<ScannerDevice>(new ScannerDevice(name, std::move(session)));
}

// The Describe reply carries a count and then, for each option, its name, type, size,
// capabilities, constraint type and constraint data, in the order the helper's describe writes
// them.
void ScannerDevice::reloadOptions()
{
    sanebackend::Reply reply = m_session->request(sanewire::Writer().integer(sanewire::Describe));
    QList<sanebackend::Option> options;
    // A failed request reads as zero options, which leaves the cache empty.
    const int count = reply.status == SANE_STATUS_GOOD ? reply.fields.integer() : 0;
    for (int i = 0; i < count && reply.fields.good(); ++i) {
        sanebackend::Option option;
        sanewire::Reader &in = reply.fields;
        option.name = QByteArray::fromStdString(in.bytes());
        option.type = in.integer();
        option.size = in.integer();
        option.cap = in.integer();
        option.constraintType = in.integer();
        switch (option.constraintType) {
        case SANE_CONSTRAINT_RANGE:
            option.rangeMin = in.integer();
            option.rangeMax = in.integer();
            option.rangeQuant = in.integer();
            break;
        case SANE_CONSTRAINT_WORD_LIST:
            for (int k = 0, n = in.integer(); k < n && in.good(); ++k)
                option.words.append(in.integer());
            break;
        case SANE_CONSTRAINT_STRING_LIST:
            for (int k = 0, n = in.integer(); k < n && in.good(); ++k)
                option.strings.append(QString::fromStdString(in.bytes()));
            break;
        default:
            break;
        }
        options.append(option);
    }
    // A reply that ran short anywhere empties the whole cache instead of keeping part of it.
    m_session->options = reply.fields.good() ? options : QList<sanebackend::Option>();
}

// Starts at 1 because option 0 holds the option count. Only an active option matches, so an
// inactive one reads as absent to every getter and setter, and among duplicate names the first
// active one wins.
int ScannerDevice::optionIndex(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    const QList<sanebackend::Option> &options = m_session->options;
    for (int i = 1; i < options.size(); ++i) {
        if (options[i].name == wanted && SANE_OPTION_IS_ACTIVE(options[i].cap))
            return i;
    }
    return -1;
}

// Answers an invalid QVariant when the option is absent, has no size, the request fails, or its
// type is neither bool, int, fixed nor string.
QVariant ScannerDevice::option(const QString &name) const
{
    const int index = optionIndex(name);
    if (index < 0)
        return {};
    const sanebackend::Option &descriptor = m_session->options.at(index);
    if (descriptor.size <= 0)
        return {};
    sanebackend::Reply reply = m_session->request(sanewire::Writer().integer(sanewire::GetValue).integer(index));
    if (reply.status != SANE_STATUS_GOOD)
        return {};
    // The reply holds status, text, an info word and then the value bytes; the info word is
    // skipped.
    reply.fields.integer(); // info
    const std::string buffer = reply.fields.bytes();
    SANE_Word word = 0;
    // The word is read only from a buffer that holds a whole word, otherwise it stays 0; for an
    // option made of several words only the first is answered.
    if (descriptor.type != SANE_TYPE_STRING && buffer.size() >= sizeof word)
        std::memcpy(&word, buffer.data(), sizeof word);
    switch (descriptor.type) {
    case SANE_TYPE_BOOL:
        return bool(word);
    case SANE_TYPE_INT:
        return int(word);
    case SANE_TYPE_FIXED:
        // Fixed values are 16.16: 300 dpi arrives as 19660800 and becomes 300.0.
        return SANE_UNFIX(word);
    case SANE_TYPE_STRING:
        // c_str stops at the first zero, so the padding after the text is dropped.
        return QString::fromUtf8(buffer.c_str());
    default:
        return {};
    }
}

bool ScannerDevice::setOption(const QString &name, const QVariant &value, QVError *error)
{
    const int index = optionIndex(name);
    if (index < 0) {
        setError(error, QCoreApplication::translate("", "The scanner has no option \"%1\".").arg(name));
        return false;
    }
    const sanebackend::Option descriptor = m_session->options.at(index);
    if (!SANE_OPTION_IS_SETTABLE(descriptor.cap) || descriptor.size <= 0) {
        setError(error, QCoreApplication::translate("", "The scanner option \"%1\" cannot be set.").arg(name));
        return false;
    }
    // At least one word, as the helper also passes a word at least to the backend, and zero-filled
    // so string values end in zeros.
    QByteArray buffer(qMax<qsizetype>(descriptor.size, sizeof(SANE_Word)), '\0');
    SANE_Word word = 0;
    bool ok = true;
    switch (descriptor.type) {
    case SANE_TYPE_BOOL:
        word = value.toBool() ? SANE_TRUE : SANE_FALSE;
        break;
    case SANE_TYPE_INT:
        // A value that does not convert to a number clears ok and gives the "does not fit" error
        // below.
        word = value.toInt(&ok);
        break;
    case SANE_TYPE_FIXED:
        // 150.5, for example, is stored as 150.5 * 65536 = 9863168.
        word = SANE_FIX(value.toDouble(&ok));
        break;
    case SANE_TYPE_STRING: {
        const QByteArray text = value.toString().toUtf8();
        // The option's size includes the terminating zero.
        if (text.size() >= descriptor.size) {
            setError(error, QCoreApplication::translate("", "The value for \"%1\" is too long.").arg(name));
            return false;
        }
        // With size 32 at most 31 bytes are copied, so the zero-filled buffer always keeps its
        // terminator.
        std::memcpy(buffer.data(), text.constData(), size_t(text.size()));
        break;
    }
    default:
        ok = false;
        break;
    }
    if (!ok) {
        setError(error, QCoreApplication::translate("", "The value for \"%1\" does not fit the option.").arg(name));
        return false;
    }
    if (descriptor.type != SANE_TYPE_STRING)
        std::memcpy(buffer.data(), &word, sizeof word);
    const sanebackend::Reply reply = m_session->request(
        sanewire::Writer().integer(sanewire::SetValue).integer(index).bytes(buffer.constData(), size_t(buffer.size())));
    // Setting one option may change which others are active and what they allow.
    reloadOptions();
    // The reload above runs before this check, so the cache is fresh even when the backend refused
    // the value.
    if (reply.status != SANE_STATUS_GOOD) {
        setError(error, QCoreApplication::translate("", "The scanner refused \"%1\": %2").arg(name, reply.text));
        return false;
    }
    return true;
}

// Empty when there is no active source option or its values are not a string list.
QStringList ScannerDevice::sourceNames() const
{
    const int index = optionIndex(QStringLiteral(SANE_NAME_SCAN_SOURCE));
    if (index < 0)
        return {};
    const sanebackend::Option &descriptor = m_session->options.at(index);
    return descriptor.constraintType == SANE_CONSTRAINT_STRING_LIST ? descriptor.strings : QStringList();
}

// Keeps the first appearance of each unit: "Flatbed", "ADF Front", "ADF Duplex" give Flatbed then
// DocumentFeeder.
QList<ScannerDevice::FunctionalUnit> ScannerDevice::functionalUnits() const
{
    QList<FunctionalUnit> units;
    for (const QString &source : sourceNames()) {
        const FunctionalUnit unit = unitOfSource(source);
        if (!units.contains(unit))
            units.append(unit);
    }
    if (units.isEmpty())
        units.append(FunctionalUnit::Flatbed);
    return units;
}

// Reads the current value from the device each time, one request per call.
ScannerDevice::FunctionalUnit ScannerDevice::selectedFunctionalUnit() const
{
    const QVariant source = option(QStringLiteral(SANE_NAME_SCAN_SOURCE));
    return source.isValid() ? unitOfSource(source.toString()) : FunctionalUnit::Flatbed;
}

bool ScannerDevice::selectFunctionalUnit(FunctionalUnit unit, QVError *error)
{
    const QStringList sources = sourceNames();
    // Without a source option only the flatbed choice succeeds, and it needs no request; any other
    // unit gives the error below.
    if (sources.isEmpty() && unit == FunctionalUnit::Flatbed)
        return true;
    // The first source of the unit: a simplex feeder comes before its duplex form in the backends' lists.
    for (const QString &source : sources) {
        if (unitOfSource(source) == unit)
            return selectSource(source, error);
    }
    setError(error, QCoreApplication::translate("", "The scanner has no %1.").arg(functionalUnitTitle(unit)));
    return false;
}

bool ScannerDevice::selectSource(const QString &sourceName, QVError *error)
{
    return setOption(QStringLiteral(SANE_NAME_SCAN_SOURCE), sourceName, error);
}

QString ScannerDevice::functionalUnitTitle(FunctionalUnit unit)
{
    switch (unit) {
    case FunctionalUnit::Flatbed:
        return QCoreApplication::translate("", "Flatbed");
    case FunctionalUnit::PositiveTransparency:
        return QCoreApplication::translate("", "Postive Transparency");
    case FunctionalUnit::NegativeTransparency:
        return QCoreApplication::translate("", "Negative Transparency");
    case FunctionalUnit::DocumentFeeder:
        return QCoreApplication::translate("", "Document Feeder");
    }
    return {};
}

// Only a word list yields values, fixed ones rounded to whole dpi; a range or an unconstrained
// option answers an empty list.
QList<int> ScannerDevice::supportedResolutions() const
{
    const int index = optionIndex(QStringLiteral(SANE_NAME_SCAN_RESOLUTION));
    if (index < 0)
        return {};
    const sanebackend::Option &descriptor = m_session->options.at(index);
    QList<int> values;
    if (descriptor.constraintType == SANE_CONSTRAINT_WORD_LIST) {
        for (const int word : descriptor.words)
            values.append(descriptor.type == SANE_TYPE_FIXED ? qRound(SANE_UNFIX(word)) : word);
    }
    return values;
}

int ScannerDevice::resolution() const
{
    return qRound(option(QStringLiteral(SANE_NAME_SCAN_RESOLUTION)).toDouble());
}

int ScannerDevice::setResolution(int dpi, QVError *error)
{
    const int index = optionIndex(QStringLiteral(SANE_NAME_SCAN_RESOLUTION));
    if (index < 0) {
        setError(error, QCoreApplication::translate("", "The scanner has no resolution setting."));
        return 0;
    }
    const sanebackend::Option descriptor = m_session->options.at(index);
    int chosen = dpi;
    const QList<int> listed = supportedResolutions();
    if (!listed.isEmpty()) {
        chosen = 0;
        // Takes the smallest listed value at or above dpi: from 75, 150, 300, 600, 200 dpi gives
        // 300, and 1200 finds none, leaving 0, so the maximum 600 is used.
        for (int value : listed) {
            if (value >= dpi && (chosen == 0 || value < chosen))
                chosen = value;
        }
        if (chosen == 0)
            chosen = *std::max_element(listed.cbegin(), listed.cend());
    } else if (descriptor.constraintType == SANE_CONSTRAINT_RANGE) {
        const bool fixed = descriptor.type == SANE_TYPE_FIXED;
        // Fixed bounds are rounded inward, so 49.5 becomes 50 and 600.7 becomes 600, keeping the
        // clamped value inside the range.
        const int low = fixed ? qCeil(SANE_UNFIX(descriptor.rangeMin)) : descriptor.rangeMin;
        const int high = fixed ? int(SANE_UNFIX(descriptor.rangeMax)) : descriptor.rangeMax;
        chosen = qBound(low, dpi, high);
    }
    if (!setOption(QStringLiteral(SANE_NAME_SCAN_RESOLUTION), chosen, error))
        return 0;
    // Answers the value the device reports afterwards, which the backend may have adjusted.
    return resolution();
}

bool ScannerDevice::setMode(Mode mode, QVError *error)
{
    const int index = optionIndex(QStringLiteral(SANE_NAME_SCAN_MODE));
    if (index < 0) {
        setError(error, QCoreApplication::translate("", "The scanner has no mode setting."));
        return false;
    }
    const sanebackend::Option descriptor = m_session->options.at(index);
    // Backends name their modes differently ("Gray", "Grayscale", "Lineart", "Binary", "Color", "Colour").
    const QStringList words = mode == Mode::Color  ? QStringList{QStringLiteral("color"), QStringLiteral("colour")}
                              : mode == Mode::Gray ? QStringList{QStringLiteral("gray"), QStringLiteral("grey")}
                                                   : QStringList{QStringLiteral("lineart"), QStringLiteral("binary"),
                                                                 QStringLiteral("halftone")};
    // The mode words form the outer loop, so for colour an entry starting with "color" is
    // preferred over one starting with "colour" wherever it stands in the list; each entry is
    // matched by a case-insensitive prefix.
    if (descriptor.constraintType == SANE_CONSTRAINT_STRING_LIST) {
        for (const QString &word : words) {
            for (const QString &entry : descriptor.strings) {
                if (entry.toLower().startsWith(word))
                    return setOption(QStringLiteral(SANE_NAME_SCAN_MODE), entry, error);
            }
        }
    }
    // Also reached when the mode option's values are not a string list.
    setError(error, QCoreApplication::translate("", "The scanner does not offer this mode."));
    return false;
}

// Goes through setOption, so a missing, inactive or refused bit depth option fails with its error.
bool ScannerDevice::setBitDepth(int depth, QVError *error)
{
    return setOption(QStringLiteral(SANE_NAME_BIT_DEPTH), depth, error);
}

// OutOfDocuments is not logged because it is the normal end of a feeder batch.
ScannerDevice::ScanResult ScannerDevice::failure(int saneStatus, const QString &text) const
{
    ScanResult result;
    switch (SANE_Status(saneStatus)) {
    case SANE_STATUS_NO_DOCS:
        result.status = Status::OutOfDocuments;
        break;
    case SANE_STATUS_JAMMED:
        result.status = Status::Jammed;
        break;
    case SANE_STATUS_COVER_OPEN:
        result.status = Status::CoverOpen;
        break;
    case SANE_STATUS_CANCELLED:
        result.status = Status::Cancelled;
        break;
    default:
        result.status = Status::Failed;
        break;
    }
    result.message = text;
    if (result.status != Status::OutOfDocuments)
        QVLogError(QStringLiteral("Scanner: %1: %2").arg(m_name, result.message));
    return result;
}

// Each pass of the outer loop handles one frame: Start, Parameters, then Reads until EOF, stopping
// after a frame marked last_frame, so three-pass colour runs three passes into the three bands.
// Every failure calls endScan before returning; a page that succeeds does not, so the feeder can
// go on to the next one.
ScannerDevice::ScanResult ScannerDevice::scanPage()
{
    using sanebackend::Reply;
    const auto cancelled = [this] {
        return failure(SANE_STATUS_CANCELLED, sanebackend::statusText(SANE_STATUS_CANCELLED));
    };
    PageData page;
    for (;;) {
        // exchange clears the flag, so one cancel() is used up by exactly one stop.
        if (m_cancelled.exchange(false)) {
            endScan();
            return cancelled();
        }
        // Start and Read use the session's read timeout, not the default of request.
        Reply reply =
            m_session->request(sanewire::Writer().integer(sanewire::Start), sanebackend::Session::kReadTimeoutMs);
        // Set even if Start failed, so endScan still sends Cancel.
        m_scanning = true;
        if (reply.status != SANE_STATUS_GOOD) {
            endScan();
            return failure(reply.status, reply.text);
        }
        reply = m_session->request(sanewire::Writer().integer(sanewire::Parameters));
        if (reply.status != SANE_STATUS_GOOD) {
            endScan();
            return failure(reply.status, reply.text);
        }
        SANE_Parameters parameters{};
        // The fields come in the order the helper's Parameters answer writes them.
        parameters.format = SANE_Frame(reply.fields.integer());
        parameters.last_frame = reply.fields.integer();
        parameters.bytes_per_line = reply.fields.integer();
        parameters.pixels_per_line = reply.fields.integer();
        parameters.lines = reply.fields.integer();
        parameters.depth = reply.fields.integer();
        // A short reply, an unknown frame format, no bytes per line, or a depth other than 1, 8 or
        // 16 are all answered as unsupported.
        if (!reply.fields.good() || parameters.format > SANE_FRAME_BLUE || parameters.bytes_per_line <= 0 ||
            !(parameters.depth == 1 || parameters.depth == 8 || parameters.depth == 16)) {
            endScan();
            return failure(SANE_STATUS_UNSUPPORTED, sanebackend::statusText(SANE_STATUS_UNSUPPORTED));
        }
        page.parameters = parameters;
        QByteArray *target = &page.gray;
        switch (parameters.format) {
        case SANE_FRAME_RED:
        case SANE_FRAME_GREEN:
        case SANE_FRAME_BLUE:
            page.color = true;
            // Red, green and blue frames go to bands 0, 1 and 2.
            target = &page.bands[parameters.format - SANE_FRAME_RED];
            break;
        case SANE_FRAME_RGB:
            page.color = true;
            break;
        default:
            break;
        }
        // Reserves space only when the height is known; a hand scanner reports -1.
        if (parameters.lines > 0)
            target->reserve(qsizetype(parameters.lines) * parameters.bytes_per_line);
        for (;;) {
            reply = m_session->request(sanewire::Writer().integer(sanewire::Read).integer(kReadChunk),
                                       sanebackend::Session::kReadTimeoutMs);
            if (reply.status == SANE_STATUS_EOF)
                break;
            if (reply.status != SANE_STATUS_GOOD) {
                endScan();
                // A read that fails after cancel() reports Cancelled rather than the backend's own
                // status.
                if (m_cancelled.exchange(false))
                    return cancelled();
                return failure(reply.status, reply.text);
            }
            const std::string data = reply.fields.bytes();
            target->append(data.data(), qsizetype(data.size()));
        }
        // A hand scanner does not know its height beforehand (-1): the data tell it.
        const int lines = int(target->size() / parameters.bytes_per_line);
        // 3000 bytes at 100 bytes per line give 30 lines; across three-pass frames the smallest
        // count is kept.
        page.lines = page.lines == 0 ? lines : qMin(page.lines, lines);
        if (parameters.last_frame)
            break;
    }
    // A three-pass page needs data in all three bands; a missing one counts as an I/O error.
    if (page.color && page.parameters.format != SANE_FRAME_RGB &&
        (page.bands[0].isEmpty() || page.bands[1].isEmpty() || page.bands[2].isEmpty())) {
        endScan();
        return failure(SANE_STATUS_IO_ERROR, sanebackend::statusText(SANE_STATUS_IO_ERROR));
    }
    ScanResult result;
    result.image = toImage(page);
    if (result.image.isNull()) {
        endScan();
        return failure(SANE_STATUS_IO_ERROR, sanebackend::statusText(SANE_STATUS_IO_ERROR));
    }
    // m_scanning stays true here, so the next scanPage or endScan deals with the open scan.
    result.status = Status::Page;
    return result;
}

// A second call sends nothing, since m_scanning is already false.
void ScannerDevice::endScan()
{
    if (m_scanning)
        m_session->request(sanewire::Writer().integer(sanewire::Cancel));
    m_scanning = false;
    // A stop that arrives between the last page and the end of the batch must not stop the next batch.
    m_cancelled = false;
}

ScannerDevice::ScanResult ScannerDevice::scanPages(const std::function<void(const QImage &page)> &page)
{
    // The unit is read once, before the first page.
    const bool feeder = selectedFunctionalUnit() == FunctionalUnit::DocumentFeeder;
    ScanResult result;
    for (;;) {
        result = scanPage();
        if (result.status != Status::Page)
            break;
        page(result.image);
        // Any unit other than the feeder gives a single page.
        if (!feeder)
            break;
    }
    // Also runs after a failed step, when scanPage has already ended the scan and no request is
    // sent.
    endScan();
    return result;
}

void ScannerDevice::cancel()
{
    // The helper cancels in a signal handler, as SANE allows: no request, so no wait for the scan's own.
    m_cancelled = true;
    // The flag is set before the signal, so a read that fails because of it finds the flag when it
    // checks.
    m_session->cancelScan();
}
