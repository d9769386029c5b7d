#pragma once
// The messages between the scanner layer and its helper process, which alone loads SANE and its backends. A
// message is a 32-bit length and as many bytes of fields: 32-bit integers and length-prefixed byte strings, in
// host order (both ends are the same build on the same machine). Plain C++, so the helper needs no Qt.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sanewire {

// Requests; every answer starts with the SANE status and its text.
enum Op : int32_t {
    ListDevices = 1, // → count, then per device: name, vendor, model, type
    Open = 2,        // name →
    Describe = 3,    // → count, then per option: name, type, size, cap, constraint kind, constraint
    GetValue = 4,    // index → value bytes
    SetValue = 5,    // index, value bytes → info
    Start = 6,       // →
    Parameters = 7,  // → format, last frame, bytes per line, pixels per line, lines, depth
    Read = 8,        // largest length → data
    Cancel = 9,      // →
};

// The largest message either side accepts: a read chunk with room to spare.
constexpr uint32_t kMaximumMessage = 4u * 1024 * 1024;

class Writer {
public:
    Writer &integer(int32_t value)
    {
        const auto *bytes = reinterpret_cast<const char *>(&value);
        m_data.append(bytes, sizeof value);
        return *this;
    }
    Writer &bytes(const char *data, size_t length)
    {
        integer(int32_t(length));
        m_data.append(data, length);
        return *this;
    }
    Writer &text(const std::string &value) { return bytes(value.data(), value.size()); }
    // The message with its length in front.
    std::string framed() const
    {
        const auto length = uint32_t(m_data.size());
        std::string out(reinterpret_cast<const char *>(&length), sizeof length);
        return out + m_data;
    }

private:
    std::string m_data;
};

// GCC 12 at -O3 takes the inline buffer of a moved-in short string for maybe-uninitialised in integer(), though the
// length is checked before the copy.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Reads fields in order; a read past the end or a bad length turns the reader bad and answers zeros.
class Reader {
public:
    explicit Reader(std::string data) : m_data(std::move(data)) {}
    int32_t integer()
    {
        int32_t value = 0;
        if (!m_good || m_data.size() - m_at < sizeof value) {
            m_good = false;
            return 0;
        }
        std::memcpy(&value, m_data.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string bytes()
    {
        const int32_t length = integer();
        if (!m_good || length < 0 || size_t(length) > m_data.size() - m_at) {
            m_good = false;
            return {};
        }
        std::string value = m_data.substr(m_at, size_t(length));
        m_at += size_t(length);
        return value;
    }
    bool good() const { return m_good; }

private:
    std::string m_data;
    size_t m_at = 0;
    bool m_good = true;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace sanewire
