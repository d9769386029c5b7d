#include "platform/pdf/PdfDocument.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

// poppler's own text device: it gives each word's font name directly, where poppler-cpp scans every font of the
// page again for each page (a fifth of the time of reading a long document).
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <splash/SplashBitmap.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <zlib.h>

namespace {

void quietPopplerDiagnostics(const std::string &message, void *)
{
    // Damaged PDFs make poppler chatter on stderr; keep it out of the program's output.
    Q_UNUSED(message);
}

void quietPopplerCoreDiagnostics(ErrorCategory, Goffset, const char *) {}

void installPopplerDiagnostics()
{
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(quietPopplerDiagnostics, nullptr);
        // poppler builds its global tables (about 1 ms of work, under one process-wide mutex) when the first
        // document opens and drops them when the last one closes: without a holder of its own for the whole
        // process, every import on an otherwise idle lane built them again, and parallel lanes queued for them.
        // Never freed: the tables live as long as the process.
        static GlobalParamsIniter *const s_tablesHolder = new GlobalParamsIniter(quietPopplerCoreDiagnostics);
        Q_UNUSED(s_tablesHolder);
        // The first graphics state of the process makes the colour profiles every later one shares, with no lock:
        // two lanes reading their first pages at once made them both and freed one twice. Made here, once.
        const PDFRectangle box(0, 0, 1, 1);
        const GfxState first(72, 72, &box, 0, false);
    });
}

QString fromUstring(const poppler::ustring &text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

QRectF fromRect(const poppler::rectf &r)
{
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

// Where two words' extents across the line direction overlap by at least half the smaller one, they stand
// on one line.
bool onOneLine(const QRectF &a, const QRectF &b, bool vertical)
{
    const double a0 = vertical ? a.left() : a.top(), a1 = vertical ? a.right() : a.bottom();
    const double b0 = vertical ? b.left() : b.top(), b1 = vertical ? b.right() : b.bottom();
    const double overlap = std::min(a1, b1) - std::max(a0, b0);
    const double smaller = std::min(a1 - a0, b1 - b0);
    return smaller <= 0 ? std::abs(a0 - b0) < 1.0 : overlap >= smaller * 0.5;
}

// The page info of a page of poppler's core, as poppler-cpp reports it: its rectangles keep the left and top edges
// and the size, so the right and bottom edges are the left and top edges plus the size.
PdfPageInfo pdfPageInfoOfCorePage(Page *page)
{
    PdfPageInfo info;
    const auto rect = [](const PDFRectangle *r) {
        const double right = r->x1 + (r->x2 - r->x1);
        const double bottom = r->y1 + (r->y2 - r->y1);
        return QRectF(r->x1, r->y1, right - r->x1, bottom - r->y1);
    };
    info.mediaBox = rect(page->getMediaBox());
    info.cropBox = rect(page->getCropBox());
    const int rotate = page->getRotate();
    info.rotation = rotate == 90 || rotate == 180 || rotate == 270 ? rotate : 0;
    return info;
}

// A word's text as poppler gives it (its text encoding, UTF-8, read back), into `text`: made straight from the code
// points when the encoding is UTF-8 and every code point is a character UTF-8 carries unchanged; else through the
// encoding.
void pdfWordText(const TextWord *word, bool utf8Encoding, QString &text)
{
    const int length = word->getLength();
    if (utf8Encoding) {
        text.resize(2 * qsizetype(length));
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        qsizetype size = 0;
        bool plain = true;
        for (int i = 0; i < length && plain; ++i) {
            const Unicode u = *word->getChar(i);
            if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
                plain = false;
            } else if (u < 0x10000) {
                out[size++] = char16_t(u);
            } else {
                out[size++] = QChar::highSurrogate(u);
                out[size++] = QChar::lowSurrogate(u);
            }
        }
        if (plain) {
            text.resize(size);
            return;
        }
    }
    // A NUL ends the text here, as it ends the C string poppler hands over.
    const std::unique_ptr<GooString> encoded(word->getText());
    text = encoded ? QString::fromUtf8(encoded->c_str()) : QString();
}

// Reads a content stream as it goes by, piece by piece, for the names its `Do` operators draw and how often each:
// strings, comments and inline images are passed over, so that no text in them counts as a draw.
class DrawScanner {
public:
    void feed(const unsigned char *data, size_t length)
    {
        static constexpr quint64 kBlanks = 0x2020202020202020ull;
        static const std::array<unsigned char, 64> kBlankLine = [] {
            std::array<unsigned char, 64> line{};
            line.fill(' ');
            return line;
        }();
        for (size_t i = 0; i < length; ++i) {
            // White space between tokens, most of a long stream, goes by at once: blanks 64 and then eight at a time.
            if (m_state != State::Between || !isSpace(data[i])) {
                take(data[i]);
                continue;
            }
            while (i + 65 <= length && std::memcmp(data + i + 1, kBlankLine.data(), kBlankLine.size()) == 0)
                i += kBlankLine.size();
            for (quint64 eight = 0; i + 9 <= length; i += 8) {
                std::memcpy(&eight, data + i + 1, 8);
                if (eight != kBlanks)
                    break;
            }
        }
    }
    // The end of the stream ends the token being read.
    void finish() { take(' '); }
    const QHash<QByteArray, qint64> &draws() const { return m_draws; }

private:
    enum class State { Between, Comment, String, HexString, Name, Word, InlineImage };
    static bool isSpace(unsigned char c)
    {
        return c <= 32 && (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32);
    }
    static bool isDelimiter(unsigned char c)
    {
        switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return false;
        }
    }
    static constexpr qsizetype kLongestToken = 256;

    void take(unsigned char c)
    {
        switch (m_state) {
        case State::Comment:
            if (c == 10 || c == 13)
                m_state = State::Between;
            return;
        case State::String:
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else if (c == '(')
                ++m_depth;
            else if (c == ')' && --m_depth == 0)
                m_state = State::Between;
            return;
        case State::HexString:
            // "<<" opens a dictionary, no string.
            if (c == '>' || (c == '<' && m_token.isEmpty()))
                m_state = State::Between;
            else
                m_token = "x";
            return;
        case State::InlineImage:
            // Its data ends at "EI" between white space.
            if (m_imageMatch == 3 && (isSpace(c) || isDelimiter(c))) {
                m_state = State::Between;
                break;
            }
            m_imageMatch = isSpace(c)                        ? 1
                           : (m_imageMatch == 1 && c == 'E') ? 2
                           : (m_imageMatch == 2 && c == 'I') ? 3
                                                             : 0;
            return;
        case State::Name:
        case State::Word:
            if (!isSpace(c) && !isDelimiter(c)) {
                if (m_token.size() < kLongestToken)
                    m_token += char(c);
                return;
            }
            endToken();
            if (m_state == State::InlineImage)
                return; // the white space after "ID" is the data's start
            break;
        case State::Between:
            break;
        }
        // Between tokens.
        if (isSpace(c))
            return;
        m_token.clear();
        switch (c) {
        case '%':
            m_state = State::Comment;
            break;
        case '(':
            m_state = State::String;
            m_depth = 1;
            m_escape = false;
            m_lastName.clear();
            break;
        case '<':
            m_state = State::HexString;
            m_lastName.clear();
            break;
        case '/':
            m_state = State::Name;
            break;
        default:
            if (isDelimiter(c)) {
                m_lastName.clear();
            } else {
                m_state = State::Word;
                m_token += char(c);
            }
            break;
        }
    }

    void endToken()
    {
        const State was = m_state;
        m_state = State::Between;
        if (was == State::Name) {
            m_lastName = decodedName(m_token);
            return;
        }
        if (m_token == "Do" && !m_lastName.isEmpty())
            ++m_draws[m_lastName];
        else if (m_token == "ID") {
            m_state = State::InlineImage;
            m_imageMatch = 1;
        }
        m_lastName.clear();
    }

    // A name as qpdf keys it: "#xx" is the byte xx.
    static QByteArray decodedName(const QByteArray &raw)
    {
        QByteArray name = "/";
        for (qsizetype i = 0; i < raw.size(); ++i) {
            bool ok = false;
            const int byte = raw[i] == '#' && i + 2 < raw.size() ? raw.mid(i + 1, 2).toInt(&ok, 16) : 0;
            if (ok && byte > 0) {
                name += char(byte);
                i += 2;
            } else {
                name += raw[i];
            }
        }
        return name;
    }

    State m_state = State::Between;
    int m_depth = 0;
    bool m_escape = false;
    int m_imageMatch = 0;
    QByteArray m_token;
    QByteArray m_lastName; // the name just before, when the last token was one
    QHash<QByteArray, qint64> m_draws;
};

std::atomic<qint64> s_streamBytes{PdfDocument::Limits().streamBytes};
std::atomic<qint64> s_imageBytes{PdfDocument::Limits().imageBytes};
std::atomic<int> s_pageMilliseconds{PdfDocument::Limits().pageMilliseconds};
std::atomic<int> s_documentMilliseconds{PdfDocument::Limits().documentMilliseconds};

// Counts the bytes a stream unpacks to and stops the unpacking (by throwing, which qpdf takes as a failed decode)
// one write past the limit: the cost of the measure is that of unpacking the limit, never the whole stream.
// With a scanner, the bytes counted go through it too.
class CountingPipeline final : public Pipeline {
public:
    explicit CountingPipeline(qint64 limit, DrawScanner *scanner = nullptr)
        : Pipeline("unpacked size", nullptr), m_limit(limit), m_scanner(scanner)
    {
    }
    void write(unsigned char const *data, size_t length) override
    {
        m_count += qint64(length);
        if (m_count > m_limit)
            throw std::length_error("the unpacked size is over the limit");
        if (m_scanner)
            m_scanner->feed(data, length);
    }
    void finish() override {}
    // Bytes counted elsewhere (a form measured before), as if they went by.
    void add(qint64 bytes) { m_count += bytes; }
    bool isOver() const { return m_count > m_limit; }
    qint64 count() const { return m_count; }

private:
    qint64 m_limit;
    DrawScanner *m_scanner;
    qint64 m_count = 0;
};

// Unpacks a /FlateDecode stream into the next pipeline without the checksum zlib otherwise keeps of all it unpacks (a
// third of the unpacking's time): a count needs only the bytes, and poppler checks no sum either. Damaged data ends
// the unpacking as it ends qpdf's, by throwing.
class UncheckedFlatePipeline final : public Pipeline {
public:
    explicit UncheckedFlatePipeline(Pipeline *next) : Pipeline("unpacked unchecked", next)
    {
        m_ready = inflateInit(&m_stream) == Z_OK && inflateValidate(&m_stream, 0) == Z_OK;
    }
    ~UncheckedFlatePipeline() override { inflateEnd(&m_stream); }
    UncheckedFlatePipeline(const UncheckedFlatePipeline &) = delete;
    UncheckedFlatePipeline &operator=(const UncheckedFlatePipeline &) = delete;

    void write(unsigned char const *data, size_t length) override
    {
        if (!m_ready)
            throw std::runtime_error("zlib cannot unpack");
        while (length > 0 && !m_ended) {
            const uInt piece = uInt(std::min<size_t>(length, std::numeric_limits<uInt>::max()));
            m_stream.next_in = const_cast<unsigned char *>(data);
            m_stream.avail_in = piece;
            do {
                m_stream.next_out = m_out.get();
                m_stream.avail_out = kOut;
                const int status = inflate(&m_stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END)
                    throw std::runtime_error("damaged Flate data");
                if (const size_t made = kOut - m_stream.avail_out; made > 0)
                    getNext()->write(m_out.get(), made);
                m_ended = status == Z_STREAM_END;
            } while (!m_ended && (m_stream.avail_in > 0 || m_stream.avail_out == 0));
            data += piece;
            length -= piece;
        }
    }
    void finish() override { getNext()->finish(); }

private:
    // zlib copies the last 32 kB of each call's output into its window: with a larger piece, less often.
    static constexpr uInt kOut = 256 * 1024;
    z_stream m_stream{};
    bool m_ready = false;
    bool m_ended = false;
    std::unique_ptr<unsigned char[]> m_out{new unsigned char[kOut]};
};

// Whether the stream is packed by /FlateDecode alone, with no parameters (no predictor).
bool packedByFlateAlone(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isArray() && parameters.getArrayNItems() == 1)
        parameters = parameters.getArrayItem(0);
    return (filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl")) && parameters.isNull();
}

// The stream's unpacked bytes into `counter`; a stream packed by /FlateDecode alone unpacked unchecked.
void pipeUnpacked(QPDFObjectHandle &stream, Pipeline &counter)
{
    if (packedByFlateAlone(stream.getDict())) {
        UncheckedFlatePipeline flate(&counter);
        stream.pipeStreamData(&flate, nullptr, 0, qpdf_dl_none, true, false);
    } else {
        stream.pipeStreamData(&counter, nullptr, 0, qpdf_dl_generalized, true, false);
    }
}

// The components of an image's colour space as its dictionary names it; 4 (the most) when it cannot be told.
int colourComponents(QPDFObjectHandle space)
{
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/CalGray" || name == "/G" || name == "/Indexed" || name == "/I")
            return 1;
        if (name == "/DeviceRGB" || name == "/CalRGB" || name == "/Lab" || name == "/RGB")
            return 3;
        return 4;
    }
    if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName()) {
        const std::string family = space.getArrayItem(0).getName();
        if (family == "/ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
            QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
            return n.isInteger() ? int(std::clamp<long long>(n.getIntValue(), 1, 32)) : 4;
        }
        if (family == "/Indexed" || family == "/I" || family == "/Separation")
            return 1;
        if (family == "/DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
            return std::clamp(space.getArrayItem(1).getArrayNItems(), 1, 32);
        if (family == "/CalRGB" || family == "/Lab")
            return 3;
        if (family == "/CalGray")
            return 1;
    }
    return 4;
}

// The abort check poppler asks between operators while it reads or draws a page.
struct PageDeadline {
    QElapsedTimer clock;
    qint64 milliseconds = 0;
    bool reached = false;
};

bool pastPageDeadline(void *data)
{
    auto *deadline = static_cast<PageDeadline *>(data);
    if (!deadline->reached && deadline->clock.elapsed() > deadline->milliseconds)
        deadline->reached = true;
    return deadline->reached;
}

qint64 roundedUpMB(qint64 bytes)
{
    return (bytes + 1024 * 1024 - 1) / (1024 * 1024);
}

} // namespace

namespace pdfcost {

// What one page costs to read and to render, measured with qpdf before poppler is given the page.
struct PageCost {
    bool contentOver = false; // its content streams and forms unpack to more than the limit
    QSize largestImage;       // the image of the most unpacked bytes
    double largestImageBytes = 0;
};

// What a form costs each time it is drawn: poppler unpacks its stream again at every draw. Its bytes (up to one past
// the limit) and the names it draws, with how often.
struct FormCost {
    qint64 bytes = 0;
    bool over = false;
    QHash<QByteArray, qint64> draws;
};
// The forms of a document measured so far, for all its pages.
using FormCosts = std::map<QPDFObjGen, FormCost>;

FormCost measureForm(QPDFObjectHandle &form, qint64 limit)
{
    DrawScanner scanner;
    CountingPipeline counter(limit, &scanner);
    try {
        pipeUnpacked(form, counter);
    } catch (const std::exception &) {
    }
    scanner.finish();
    return {counter.count(), counter.isOver(), scanner.draws()};
}

// The bytes poppler unpacks drawing a page: its content once and each form's stream at every draw, nested draws
// multiplied out (eight forms each drawing the next ten times are 10^8 draws of the last from a few kilobytes, which a
// count of each form once misses). A name is looked up as poppler looks it up: in the drawing form's resources, then
// in those of what draws it; a form already being drawn is not drawn again (poppler refuses it). A walk that goes too
// deep or takes too many steps counts as over the limit.
class DrawWalk {
public:
    DrawWalk(FormCosts &forms, qint64 limit, qint64 pageBytes) : m_forms(forms), m_limit(limit), m_total(pageBytes) {}

    bool walk(QPDFPageObjectHelper &page, const QHash<QByteArray, qint64> &draws)
    {
        QList<QPDFObjectHandle> resources;
        if (QPDFObjectHandle own = page.getAttribute("/Resources", false); own.isDictionary())
            resources.append(own);
        QList<QPDFObjGen> path;
        walk(resources, draws, 1.0, path);
        return m_over || m_total > double(m_limit);
    }

private:
    static constexpr int kDeepest = 100;
    static constexpr qint64 kMostSteps = 100000;

    static QPDFObjectHandle resolve(QList<QPDFObjectHandle> &resources, const QByteArray &name)
    {
        for (qsizetype i = resources.size() - 1; i >= 0; --i) {
            QPDFObjectHandle xobjects = resources[i].getKey("/XObject");
            if (xobjects.isDictionary() && xobjects.hasKey(name.toStdString()))
                return xobjects.getKey(name.toStdString());
        }
        return QPDFObjectHandle::newNull();
    }

    void walk(QList<QPDFObjectHandle> &resources, const QHash<QByteArray, qint64> &draws, double times,
              QList<QPDFObjGen> &path)
    {
        for (auto draw = draws.cbegin(); draw != draws.cend() && !m_over; ++draw) {
            if (++m_steps > kMostSteps || path.size() >= kDeepest) {
                m_over = true;
                return;
            }
            QPDFObjectHandle form = resolve(resources, draw.key());
            if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                continue;
            const QPDFObjGen id = form.getObjGen();
            if (path.contains(id))
                continue;
            auto found = m_forms.find(id);
            if (found == m_forms.end())
                found = m_forms.emplace(id, measureForm(form, m_limit)).first;
            const double drawn = times * double(draw.value());
            m_total += drawn * double(found->second.bytes);
            if (found->second.over || m_total > double(m_limit)) {
                m_over = true;
                return;
            }
            QPDFObjectHandle own = form.getDict().getKey("/Resources");
            const bool pushed = own.isDictionary();
            if (pushed)
                resources.append(own);
            path.append(id);
            walk(resources, found->second.draws, drawn, path);
            path.removeLast();
            if (pushed)
                resources.removeLast();
        }
    }

    FormCosts &m_forms;
    qint64 m_limit;
    double m_total;
    qint64 m_steps = 0;
    bool m_over = false;
};

PageCost measurePage(QPDFPageObjectHelper &page, qint64 streamBytes, FormCosts &forms)
{
    PageCost cost;
    // One count for the page: its content streams and every form it draws (nested ones too) together.
    DrawScanner scanner;
    CountingPipeline counter(streamBytes, &scanner);
    // Stream by stream into the count: qpdf's own walk over a page's contents gathers each stream whole first.
    for (QPDFObjectHandle &stream : page.getPageContents()) {
        if (counter.isOver())
            break;
        try {
            pipeUnpacked(stream, counter);
        } catch (const std::exception &) {
            // Over the limit, or a stream qpdf cannot unpack: poppler meets the latter alone.
        }
    }
    scanner.finish();
    const qint64 pageBytes = counter.count();
    try {
        if (!counter.isOver() && DrawWalk(forms, streamBytes, pageBytes).walk(page, scanner.draws()))
            cost.contentOver = true;
    } catch (const std::exception &) {
        // A damaged object on the way: what was measured stands; the time limits still hold.
    }
    try {
        // Each form of the page once besides, the drawn ones and the others, by the measure the walk keeps of it.
        page.forEachFormXObject(true, [&](QPDFObjectHandle &form, QPDFObjectHandle &, const std::string &) {
            if (counter.isOver())
                return;
            auto found = forms.find(form.getObjGen());
            if (found == forms.end())
                found = forms.emplace(form.getObjGen(), measureForm(form, streamBytes)).first;
            counter.add(found->second.bytes);
        });
        page.forEachImage(true, [&cost](QPDFObjectHandle &image, QPDFObjectHandle &, const std::string &) {
            QPDFObjectHandle dictionary = image.getDict();
            QPDFObjectHandle width = dictionary.getKey("/Width");
            QPDFObjectHandle height = dictionary.getKey("/Height");
            if (!width.isInteger() || !height.isInteger())
                return;
            const bool mask =
                dictionary.getKey("/ImageMask").isBool() && dictionary.getKey("/ImageMask").getBoolValue();
            QPDFObjectHandle depth = dictionary.getKey("/BitsPerComponent");
            const int bits = mask ? 1 : depth.isInteger() ? int(std::clamp<long long>(depth.getIntValue(), 1, 16)) : 8;
            const int components = mask ? 1 : colourComponents(dictionary.getKey("/ColorSpace"));
            // In floating point: a dictionary may claim any size, and the product must not wrap.
            const double w = double(std::max<long long>(width.getIntValue(), 0));
            const double h = double(std::max<long long>(height.getIntValue(), 0));
            const double bytes = w * h * components * bits / 8.0;
            if (bytes > cost.largestImageBytes) {
                cost.largestImageBytes = bytes;
                cost.largestImage = QSize(int(std::min(w, 2e9)), int(std::min(h, 2e9)));
            }
        });
    } catch (const std::exception &) {
        // A damaged resource dictionary: what was measured stands; the time limit still holds.
    }
    cost.contentOver = cost.contentOver || counter.isOver();
    return cost;
}

// The pages refused for their content, remembered for the process by their document's bytes, the page and the limit:
// one import reads a PDF's text, renders its page for OCR and reads its text again, each time in a document of its
// own, and each count unpacked the stream up to the limit again (a tenth of a second each time for a 1 MB file).
// Only refusals are kept, a few: the count of a page that is read costs little beside poppler reading it.
class RefusedPages {
public:
    struct Key {
        qint64 size = 0;
        size_t digest = 0;
        qint64 limit = 0;
        int page = 0;
        bool operator==(const Key &other) const = default;
    };
    static bool isEmpty()
    {
        const std::lock_guard lock(s_mutex);
        return s_keys.isEmpty();
    }
    static bool contains(const Key &key)
    {
        const std::lock_guard lock(s_mutex);
        return s_keys.contains(key);
    }
    static void add(const Key &key)
    {
        const std::lock_guard lock(s_mutex);
        if (s_keys.contains(key))
            return;
        if (s_keys.size() >= kMost)
            s_keys.removeFirst();
        s_keys.append(key);
    }

private:
    static constexpr qsizetype kMost = 32;
    static inline std::mutex s_mutex;
    static inline QList<Key> s_keys;
};

} // namespace pdfcost

struct PdfDocument::Private {
    std::unique_ptr<poppler::document> doc;
    // The same bytes opened by poppler's core for text; made on first need. The document's bytes outlive it.
    mutable std::unique_ptr<PDFDoc> core;
    mutable bool coreTried = false;

    PDFDoc *ensureCore(const QByteArray &data) const
    {
        if (!coreTried) {
            coreTried = true;
            auto opened = std::make_unique<PDFDoc>(new MemStream(data.constData(), 0, data.size(), Object(objNull)));
            if (opened->isOk())
                core = std::move(opened);
            else
                QVLogWarn(
                    QStringLiteral("poppler cannot read the document's text (error %1)").arg(opened->getErrorCode()));
        }
        return core.get();
    }
    // The text device, kept from page to page like pdftotext keeps it; made on first need.
    mutable std::unique_ptr<TextOutputDev> text;
    TextOutputDev &textDevice() const
    {
        if (!text)
            text = std::make_unique<TextOutputDev>(nullptr, false, 0, false, false);
        return *text;
    }
    mutable std::unique_ptr<QPDF> qpdf;
    mutable bool qpdfTried = false;
    mutable std::vector<QPDFPageObjectHelper> qpdfPages;
    // Each page's cost, measured on first need; none for a page qpdf cannot reach (poppler may read it all the same,
    // and the time limit holds for it).
    mutable QHash<int, std::optional<pdfcost::PageCost>> costs;
    mutable pdfcost::FormCosts formCosts;
    mutable QStringList limitsReached;
    // The time poppler took reading text of this document so far, and the first page the document's budget cut
    // (-1 while none).
    mutable qint64 readingMilliseconds = 0;
    mutable int firstPageOverBudget = -1;

    void noteLimit(const QString &why) const
    {
        if (!limitsReached.contains(why)) {
            QVLogWarn(why);
            limitsReached.append(why);
        }
    }

    const std::optional<pdfcost::PageCost> &pageCost(const QByteArray &data, int index) const
    {
        const auto found = costs.constFind(index);
        if (found != costs.constEnd())
            return *found;
        const qint64 limit = s_streamBytes.load();
        std::optional<pdfcost::PageCost> cost;
        if (!pdfcost::RefusedPages::isEmpty() && pdfcost::RefusedPages::contains(refusedKey(data, index, limit))) {
            cost = pdfcost::PageCost{};
            cost->contentOver = true;
        } else if (ensureQpdf(data) && size_t(index) < qpdfPages.size()) {
            try {
                cost = pdfcost::measurePage(qpdfPages[size_t(index)], limit, formCosts);
            } catch (const std::exception &e) {
                QVLogWarn(
                    QStringLiteral("qpdf cannot measure page %1: %2").arg(index).arg(QString::fromUtf8(e.what())));
            }
            if (cost && cost->contentOver)
                pdfcost::RefusedPages::add(refusedKey(data, index, limit));
        }
        return *costs.insert(index, cost);
    }

    // The document's bytes digested once, on first need: a hash with the process's random seed, so that a file
    // cannot be made to meet another's.
    mutable std::optional<size_t> digest;
    pdfcost::RefusedPages::Key refusedKey(const QByteArray &data, int index, qint64 limit) const
    {
        if (!digest)
            digest = qHash(QByteArrayView(data), QHashSeed::globalSeed());
        return {data.size(), *digest, limit, index};
    }

    // Why the page is not read (for text) or not rendered; empty when it may be.
    QString refusal(const QByteArray &data, int index, bool rendering) const
    {
        const std::optional<pdfcost::PageCost> &cost = pageCost(data, index);
        if (!cost)
            return {};
        if (cost->contentOver)
            return qv::localize(
                       QStringLiteral("Page %L1 is too large to read (its content unpacks to more than %L2 MB)."))
                .arg(index + 1)
                .arg(roundedUpMB(s_streamBytes.load()));
        if (rendering && cost->largestImageBytes > double(s_imageBytes.load()))
            return qv::localize(QStringLiteral("Page %L1 is too large to render (an image of %L2 × %L3 pixels)."))
                .arg(index + 1)
                .arg(cost->largestImage.width())
                .arg(cost->largestImage.height());
        return {};
    }

    // Why the document's pages from the first one cut by its budget on are not read in full.
    QString overBudget(int index) const
    {
        if (firstPageOverBudget < 0)
            firstPageOverBudget = index;
        const int seconds = (std::max(s_documentMilliseconds.load(), 0) + 999) / 1000;
        return qv::localize(QStringLiteral("The document took more than %L1 s to read: its text from page %L2 on was "
                                           "not read."))
            .arg(seconds)
            .arg(firstPageOverBudget + 1);
    }

    static QString tooLong(int index, bool rendering)
    {
        const int seconds = (s_pageMilliseconds.load() + 999) / 1000;
        return (rendering ? qv::localize(QStringLiteral("Page %L1 took too long to render (more than %L2 s)."))
                          : qv::localize(QStringLiteral("Page %L1 took too long to read (more than %L2 s).")))
            .arg(index + 1)
            .arg(seconds);
    }

    // The page drawn by poppler's core at these resolutions (a slice of it, or all with an empty slice), white
    // behind, as ARGB32; null when a limit stops it (`limitReached` says why) or nothing is drawn.
    QImage render(const QByteArray &data, int index, double xDpi, double yDpi, const QRect &slice,
                  QString *limitReached) const
    {
        if (QString why = refusal(data, index, true); !why.isEmpty()) {
            noteLimit(why);
            if (limitReached)
                *limitReached = why;
            return {};
        }
        PDFDoc *document = ensureCore(data);
        if (!document || index + 1 > document->getNumPages())
            return {};
        SplashColor paper;
        paper[0] = paper[1] = paper[2] = paper[3] = 0xff;
        SplashOutputDev device(splashModeXBGR8, 4, false, paper, true);
        device.setFontAntialias(true);
        device.setVectorAntialias(true);
        device.setFreeTypeHinting(false, false);
        device.startDoc(document);
        PageDeadline deadline;
        deadline.milliseconds = s_pageMilliseconds.load();
        deadline.clock.start();
        const bool whole = slice.isEmpty();
        document->displayPageSlice(&device, index + 1, xDpi, yDpi, 0, false, true, false, whole ? -1 : slice.x(),
                                   whole ? -1 : slice.y(), whole ? -1 : slice.width(), whole ? -1 : slice.height(),
                                   pastPageDeadline, &deadline);
        if (deadline.reached) {
            const QString why = tooLong(index, true);
            noteLimit(why);
            if (limitReached)
                *limitReached = why;
            return {};
        }
        SplashBitmap *bitmap = device.getBitmap();
        if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
            return {};
        // The device's buffer dies with it: converted into an image of its own (the fourth byte is no alpha).
        return QImage(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(),
                      QImage::Format_RGB32)
            .convertToFormat(QImage::Format_ARGB32);
    }

    QPDF *ensureQpdf(const QByteArray &data) const
    {
        if (qpdfTried)
            return qpdf.get();
        qpdfTried = true;
        try {
            auto q = std::make_unique<QPDF>();
            q->setSuppressWarnings(true);
            q->processMemoryFile("document.pdf", data.constData(), size_t(data.size()));
            qpdfPages = QPDFPageDocumentHelper(*q).getAllPages();
            qpdf = std::move(q);
        } catch (const std::exception &e) {
            QVLogWarn(QStringLiteral("qpdf cannot read the document: %1").arg(QString::fromUtf8(e.what())));
            qpdfPages.clear();
        }
        return qpdf.get();
    }
};

PdfDocument::~PdfDocument()
{
    // poppler reads from m_data to the end: it goes first.
    m_d.reset();
}

std::unique_ptr<PdfDocument> PdfDocument::openFile(const QString &path, QVError *error, qv::Links links)
{
    QString why;
    // What poppler takes at most (its length is an int).
    const std::optional<QByteArray> bytes = qv::readRegularFile(path, std::numeric_limits<int>::max(), links, &why);
    if (!bytes) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The file cannot be read: %1")).arg(why));
        return nullptr;
    }
    return openData(*bytes, error);
}

std::unique_ptr<PdfDocument> PdfDocument::openData(const QByteArray &data, QVError *error)
{
    installPopplerDiagnostics();
    std::unique_ptr<PdfDocument> pdf(new PdfDocument);
    pdf->m_data = data; // poppler reads from this buffer for the document's whole life
    pdf->m_d = std::make_unique<Private>();
    if (data.isEmpty() || data.size() > std::numeric_limits<int>::max()) {
        if (error)
            *error = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The data is no PDF document.")));
        return nullptr;
    }
    pdf->m_d->doc.reset(poppler::document::load_from_raw_data(pdf->m_data.constData(), int(pdf->m_data.size())));
    if (!pdf->m_d->doc) {
        if (error)
            *error = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The data is no PDF document.")));
        return nullptr;
    }
    if (pdf->m_d->doc->is_locked()) {
        if (error)
            *error =
                QVError::make(kLockedError, qv::localize(QStringLiteral("The PDF document is locked by a password.")));
        return nullptr;
    }
    return pdf;
}

int PdfDocument::pageCount() const
{
    return m_d->doc->pages();
}

QString PdfDocument::creator() const
{
    return fromUstring(m_d->doc->info_key("Creator"));
}

QString PdfDocument::producer() const
{
    return fromUstring(m_d->doc->info_key("Producer"));
}

QString PdfDocument::title() const
{
    return fromUstring(m_d->doc->info_key("Title"));
}

PdfPageInfo PdfDocument::pageInfo(int index) const
{
    PdfPageInfo info;
    if (index < 0 || index >= pageCount())
        return info;
    // The core document's page once text was read: it has the page already, where poppler-cpp would read its
    // page tree again.
    if (m_d->core && index < m_d->core->getNumPages())
        if (Page *page = m_d->core->getPage(index + 1))
            return pdfPageInfoOfCorePage(page);
    std::unique_ptr<poppler::page> page(m_d->doc->create_page(index));
    if (!page)
        return info;
    info.mediaBox = fromRect(page->page_rect(poppler::media_box));
    info.cropBox = fromRect(page->page_rect(poppler::crop_box));
    switch (page->orientation()) {
    case poppler::page::landscape:
        info.rotation = 90;
        break;
    case poppler::page::upside_down:
        info.rotation = 180;
        break;
    case poppler::page::seascape:
        info.rotation = 270;
        break;
    default:
        info.rotation = 0;
        break;
    }
    return info;
}

PdfPageText PdfDocument::pageText(int index, TextParts parts) const
{
    PdfPageText result;
    if (index < 0 || index >= pageCount())
        return result;
    PDFDoc *core = m_d->ensureCore(m_data);
    if (!core || index + 1 > core->getNumPages())
        return result;
    // poppler reports boxes in the shown page: crop box, rotation applied, origin at the top left.
    const PdfPageGeometry geometry = pageInfo(index).geometry();

    if (QString why = m_d->refusal(m_data, index, false); !why.isEmpty()) {
        m_d->noteLimit(why);
        result.limitReached = why;
        return result;
    }
    // As poppler-cpp reads a page's words: 72 dpi, unrotated, the crop box, as shown. One device for all pages,
    // as pdftotext keeps it: its cache of the document's colour profiles is then built once, not for every page.
    // Past the time limit poppler stops and the words read so far are the page's.
    // The page's own time limit, or what is left of the document's budget when that is less.
    const qint64 left = qint64(s_documentMilliseconds.load()) - m_d->readingMilliseconds;
    if (left <= 0) {
        result.limitReached = m_d->overBudget(index);
        m_d->noteLimit(result.limitReached);
        return result;
    }
    TextOutputDev &device = m_d->textDevice();
    PageDeadline deadline;
    deadline.milliseconds = std::min<qint64>(s_pageMilliseconds.load(), left);
    deadline.clock.start();
    core->displayPageSlice(&device, index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1, pastPageDeadline,
                           &deadline);
    m_d->readingMilliseconds += deadline.clock.elapsed();
    if (deadline.reached) {
        result.limitReached =
            deadline.milliseconds < s_pageMilliseconds.load() ? m_d->overBudget(index) : Private::tooLong(index, false);
        m_d->noteLimit(result.limitReached);
    }
    const std::unique_ptr<TextWordList> wordList = device.makeWordList();
    const int wordCount = wordList ? wordList->getLength() : 0;
    static const bool utf8Encoding = globalParams && globalParams->getTextEncodingName() == "UTF-8";

    // Words on one line are joined by a blank (or nothing when poppler split a word at a font change), lines by
    // a line feed. Each word's text, boxes and fonts go straight into the page's lists, the separator before it
    // first: reading order is poppler's.
    struct Previous {
        QRectF view;
        int direction = 0;
        double fontSize = 0;
        bool spaceAfter = false;
    };
    std::optional<Previous> previous;
    qsizetype expected = 0;
    for (int w = 0; w < wordCount; ++w)
        expected += wordList->get(w)->getLength() + 1;
    result.text.reserve(expected);
    result.unitBoxes.reserve(expected);
    result.unitFonts.reserve(expected);
    if (parts == TextParts::WithWords)
        result.words.reserve(wordCount);
    // Words of one font in a row share poppler's font name: its name and index are looked up once for them (a size
    // that is no number equals none, as in the list's own comparison).
    const GooString *lastFontName = nullptr;
    double lastFontSize = 0;
    QString fontName;
    qsizetype fontIndex = -1;
    QString text; // each word's, its buffer kept from word to word
    for (int w = 0; w < wordCount; ++w) {
        const TextWord *box = wordList->get(w);
        pdfWordText(box, utf8Encoding, text);
        if (text.isEmpty())
            continue;
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        box->getBBox(&xMin, &yMin, &xMax, &yMax);
        const QRectF view(xMin, yMin, xMax - xMin, yMax - yMin);
        const int direction = box->getRotation();
        const double fontSize = box->getFontSize();

        if (previous) {
            const QRectF &a = previous->view;
            const QRectF &b = view;
            const bool vertical = previous->direction % 2 == 1;
            const bool sameLine = previous->direction == direction && onOneLine(a, b, vertical);
            QChar separator;
            if (!sameLine) {
                separator = QLatin1Char('\n');
            } else {
                // Forward along the line direction of the text (rotation 0: right, 1: down, 2: left, 3: up).
                double gap = 0;
                switch (previous->direction) {
                case 1:
                    gap = b.top() - a.bottom();
                    break;
                case 2:
                    gap = a.left() - b.right();
                    break;
                case 3:
                    gap = a.top() - b.bottom();
                    break;
                default:
                    gap = b.left() - a.right();
                    break;
                }
                const double size = previous->fontSize > 0 ? previous->fontSize : (vertical ? a.width() : a.height());
                if (gap < -size) // the next word starts well before this one ends: a new line of a column
                    separator = QLatin1Char('\n');
                else if (previous->spaceAfter || gap > size * 0.15)
                    separator = QLatin1Char(' ');
            }
            if (!separator.isNull()) {
                result.text += separator;
                result.unitBoxes.append(QRectF());
                result.unitFonts.append(-1);
            }
        }
        previous = Previous{view, direction, fontSize, box->hasSpaceAfter()};

        const QRectF wordBox = geometry.toPage(view);
        const GooString *name = box->getLength() > 0 ? box->getFontName(0) : nullptr;
        if (fontIndex < 0 || name != lastFontName || !(fontSize == lastFontSize)) {
            fontName = name ? QString::fromUtf8(name->c_str()) : QString();
            const PdfTextFont font{fontName, fontSize};
            fontIndex = result.fonts.indexOf(font);
            if (fontIndex < 0) {
                fontIndex = result.fonts.size();
                result.fonts.append(font);
            }
            lastFontName = name;
            lastFontSize = fontSize;
        }
        const qsizetype firstBox = result.unitBoxes.size();
        result.text += text;
        // One box per code point; both halves of a surrogate pair share theirs.
        int glyph = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Past the word's own glyph count (ligatures expanded into several characters, for instance) the
            // characters take the word's box.
            QRectF charBox = wordBox;
            if (glyph < box->getLength()) {
                box->getCharBBox(glyph, &xMin, &yMin, &xMax, &yMax);
                if (xMax - xMin > 0 || yMax - yMin > 0)
                    charBox = geometry.toPage(QRectF(xMin, yMin, xMax - xMin, yMax - yMin));
            }
            result.unitBoxes.append(charBox);
            if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
                result.unitBoxes.append(charBox);
                ++i;
            }
            ++glyph;
        }
        result.unitFonts.insert(result.unitFonts.size(), text.size(), qint16(std::min<qsizetype>(fontIndex, 32767)));
        if (parts == TextParts::WithWords)
            result.words.append(PdfWord{text, wordBox, result.unitBoxes.mid(firstBox, text.size()), fontName, fontSize,
                                        previous->spaceAfter});
    }
    return result;
}

QList<PdfLink> PdfDocument::links(int index) const
{
    QList<PdfLink> result;
    if (index < 0 || index >= pageCount())
        return result;
    QPDF *q = m_d->ensureQpdf(m_data);
    if (!q || size_t(index) >= m_d->qpdfPages.size())
        return result;
    try {
        QPDFPageObjectHelper &page = m_d->qpdfPages[size_t(index)];
        for (QPDFAnnotationObjectHelper &annotation : page.getAnnotations("/Link")) {
            QPDFObjectHandle action = annotation.getObjectHandle().getKey("/A");
            if (!action.isDictionary())
                continue;
            QPDFObjectHandle uri = action.getKey("/URI");
            if (!uri.isString())
                continue;
            const QPDFObjectHandle::Rectangle r = annotation.getRect();
            PdfLink link;
            link.rect = QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
            link.uri = QString::fromStdString(uri.getUTF8Value());
            result.append(link);
        }
    } catch (const std::exception &e) {
        QVLogWarn(
            QStringLiteral("qpdf cannot read the links of page %1: %2").arg(index).arg(QString::fromUtf8(e.what())));
    }
    return result;
}

QSizeF PdfDocument::shownPageSize(int index) const
{
    if (!m_d || !m_d->doc || index < 0 || index >= pageCount())
        return {};
    std::unique_ptr<poppler::page> page(m_d->doc->create_page(index));
    if (!page)
        return {};
    const poppler::rectf rect = page->page_rect(poppler::crop_box);
    QSizeF points(rect.width(), rect.height());
    const auto orientation = page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        points.transpose();
    return points;
}

QImage PdfDocument::renderPage(int index, const QSize &pixels, QString *limitReached) const
{
    const QSizeF points = shownPageSize(index);
    if (points.width() <= 0 || points.height() <= 0 || pixels.isEmpty())
        return {};
    // The resolution maps the page onto the size; the slice cuts the rounding leftovers.
    return m_d->render(m_data, index, pixels.width() * 72.0 / points.width(), pixels.height() * 72.0 / points.height(),
                       QRect(QPoint(0, 0), pixels), limitReached);
}

QImage PdfDocument::renderPage(int index, double dpi, QString *limitReached) const
{
    if (!m_d || !m_d->doc || index < 0 || index >= pageCount())
        return {};
    return m_d->render(m_data, index, dpi, dpi, QRect(), limitReached);
}

QStringList PdfDocument::limitsReached() const
{
    return m_d->limitsReached;
}

PdfDocument::Limits PdfDocument::limits()
{
    return {s_streamBytes.load(), s_imageBytes.load(), s_pageMilliseconds.load(), s_documentMilliseconds.load()};
}

void PdfDocument::setLimits(const Limits &limits)
{
    s_streamBytes = limits.streamBytes;
    s_imageBytes = limits.imageBytes;
    s_pageMilliseconds = limits.pageMilliseconds;
    s_documentMilliseconds = limits.documentMilliseconds;
}
