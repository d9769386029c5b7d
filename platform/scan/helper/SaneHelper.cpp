// ordalo-scan-helper: the one process that loads SANE and its backends. The scanner layer starts it and talks to
// it over file descriptor 3 (see SaneWire_p.h); a backend that hangs or crashes takes down this process and its
// scan, never the program. SIGUSR1 cancels the running scan. The helper ends when the other side closes.

#include "platform/scan/SaneWire_p.h"

#include <sane/sane.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Inherited from the parent; every framed message goes both ways over this one descriptor.
constexpr int kChannel = 3;
// volatile because the SIGUSR1 handler reads it; null while no device is open, and at most one
// device is open at a time.
volatile SANE_Handle s_handle = nullptr;

// Reads the handle once into a local, so the null test and the call see the same value.
void cancelScan(int)
{
    // SANE allows sane_cancel from a signal handler.
    if (SANE_Handle handle = s_handle)
        sane_cancel(handle);
}

// Loops over short reads and retries EINTR, which SIGUSR1 can cause; end of file or an error
// answers false, which ends the main loop.
bool readAll(char *data, size_t length)
{
    while (length > 0) {
        const ssize_t got = ::read(kChannel, data, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        length -= size_t(got);
    }
    return true;
}

// A closed peer shows up here as a write error, since main ignores SIGPIPE.
bool writeAll(const std::string &message)
{
    const char *data = message.data();
    size_t length = message.size();
    while (length > 0) {
        const ssize_t written = ::write(kChannel, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= size_t(written);
    }
    return true;
}

// A message is a 32-bit length in host order followed by that many bytes; a length above
// kMaximumMessage ends the helper.
bool receive(std::string &message)
{
    uint32_t length = 0;
    if (!readAll(reinterpret_cast<char *>(&length), sizeof length) || length > sanewire::kMaximumMessage)
        return false;
    message.assign(length, '\0');
    return readAll(message.data(), length);
}

// Every answer starts with the status and SANE's text for it.
sanewire::Writer answer(SANE_Status status)
{
    sanewire::Writer writer;
    writer.integer(status).text(sane_strstatus(status));
    return writer;
}

// A null string from SANE is sent as empty text.
std::string text(SANE_String_Const value)
{
    return value ? std::string(value) : std::string();
}

// Option 0's value is the option count; with no device open the count written is 0.
void describe(sanewire::Writer &out)
{
    SANE_Int count = 0;
    if (!s_handle || sane_control_option(s_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        count = 0;
    out.integer(count);
    for (SANE_Int i = 0; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(s_handle, i);
        if (!d) {
            // A missing descriptor still gets an inactive placeholder, so the indices stay aligned
            // with the client's list.
            out.text({}).integer(-1).integer(0).integer(SANE_CAP_INACTIVE).integer(SANE_CONSTRAINT_NONE);
            continue;
        }
        out.text(text(d->name)).integer(d->type).integer(d->size).integer(d->cap).integer(d->constraint_type);
        switch (d->constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            out.integer(d->constraint.range->min).integer(d->constraint.range->max).integer(d->constraint.range->quant);
            break;
        case SANE_CONSTRAINT_WORD_LIST: {
            const SANE_Word *list = d->constraint.word_list;
            // Element 0 of a SANE word list is its length, sent as the count before elements 1 to
            // n.
            out.integer(list[0]);
            for (SANE_Word k = 1; k <= list[0]; ++k)
                out.integer(list[k]);
            break;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            // The string list ends with a null entry; it is counted first because the count comes
            // before the entries.
            int32_t n = 0;
            for (const SANE_String_Const *entry = d->constraint.string_list; entry && *entry; ++entry)
                ++n;
            out.integer(n);
            for (int32_t k = 0; k < n; ++k)
                out.text(d->constraint.string_list[k]);
            break;
        }
        default:
            break;
        }
    }
}

// One request, one answer; false ends the helper.
bool serve(sanewire::Reader in)
{
    const int32_t op = in.integer();
    switch (op) {
    case sanewire::ListDevices: {
        const SANE_Device **devices = nullptr;
        const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
        sanewire::Writer out = answer(status);
        int32_t count = 0;
        // A failed lookup sends a count of 0.
        for (const SANE_Device **d = devices; status == SANE_STATUS_GOOD && d && *d; ++d)
            ++count;
        out.integer(count);
        for (int32_t i = 0; i < count; ++i)
            out.text(text(devices[i]->name))
                .text(text(devices[i]->vendor))
                .text(text(devices[i]->model))
                .text(text(devices[i]->type));
        return writeAll(out.framed());
    }
    case sanewire::Open: {
        const std::string name = in.bytes();
        SANE_Handle handle = nullptr;
        // A second Open while a device is open answers busy.
        const SANE_Status status = s_handle ? SANE_STATUS_DEVICE_BUSY : sane_open(name.c_str(), &handle);
        if (status == SANE_STATUS_GOOD)
            s_handle = handle;
        return writeAll(answer(status).framed());
    }
    case sanewire::Describe: {
        sanewire::Writer out = answer(s_handle ? SANE_STATUS_GOOD : SANE_STATUS_INVAL);
        describe(out);
        return writeAll(out.framed());
    }
    case sanewire::GetValue:
    case sanewire::SetValue: {
        const int32_t index = in.integer();
        std::string value = op == sanewire::SetValue ? in.bytes() : std::string();
        const SANE_Option_Descriptor *d = s_handle ? sane_get_option_descriptor(s_handle, index) : nullptr;
        // A bad index or short request still gets an info word and empty bytes, keeping the layout
        // the client reads.
        if (!d || !in.good() || d->size <= 0) {
            sanewire::Writer out = answer(SANE_STATUS_INVAL);
            out.integer(0).text({});
            return writeAll(out.framed());
        }
        // The backend writes up to the option's size, and reads a word at least.
        value.resize(std::max<size_t>(size_t(d->size), sizeof(SANE_Word)), '\0');
        SANE_Int info = 0;
        const SANE_Status status = sane_control_option(
            s_handle, index, op == sanewire::SetValue ? SANE_ACTION_SET_VALUE : SANE_ACTION_GET_VALUE, value.data(),
            &info);
        sanewire::Writer out = answer(status);
        // Exactly the option's size is sent, although the buffer may be a word larger.
        out.integer(info).bytes(value.data(), size_t(d->size));
        return writeAll(out.framed());
    }
    case sanewire::Start:
        return writeAll(answer(s_handle ? sane_start(s_handle) : SANE_STATUS_INVAL).framed());
    case sanewire::Parameters: {
        SANE_Parameters p{};
        sanewire::Writer out = answer(s_handle ? sane_get_parameters(s_handle, &p) : SANE_STATUS_INVAL);
        out.integer(p.format)
            .integer(p.last_frame)
            .integer(p.bytes_per_line)
            .integer(p.pixels_per_line)
            .integer(p.lines)
            .integer(p.depth);
        return writeAll(out.framed());
    }
    case sanewire::Read: {
        const int32_t wanted = in.integer();
        // The requested size is clamped to between 1 byte and 1 MiB.
        std::string data(size_t(std::clamp<int32_t>(wanted, 1, 1024 * 1024)), '\0');
        SANE_Int length = 0;
        const SANE_Status status =
            s_handle ? sane_read(s_handle, reinterpret_cast<SANE_Byte *>(data.data()), SANE_Int(data.size()), &length)
                     : SANE_STATUS_INVAL;
        sanewire::Writer out = answer(status);
        // The reported length is clamped to the buffer, and any status other than good sends no
        // data.
        out.bytes(data.data(),
                  status == SANE_STATUS_GOOD ? size_t(std::clamp<SANE_Int>(length, 0, SANE_Int(data.size()))) : 0);
        return writeAll(out.framed());
    }
    case sanewire::Cancel:
        if (s_handle)
            sane_cancel(s_handle);
        return writeAll(answer(SANE_STATUS_GOOD).framed());
    // An unknown operation ends the helper.
    default:
        return false;
    }
}

} // namespace

int main()
{
    // Ends with the program even when it could not say goodbye.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Otherwise writing to a closed channel would kill the helper before writeAll could see the
    // error.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction cancel {};
    cancel.sa_handler = cancelScan;
    sigemptyset(&cancel.sa_mask);
    // SA_RESTART lets a SIGUSR1 during a read or write resume the call where the system allows it.
    cancel.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &cancel, nullptr);

    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    // The first answer tells whether SANE started.
    if (!writeAll(answer(status).framed()) || status != SANE_STATUS_GOOD)
        return status == SANE_STATUS_GOOD ? 1 : 2;
    std::string message;
    // Stops when a message cannot be read or serve answers false.
    while (receive(message) && serve(sanewire::Reader(std::move(message)))) {
    }
    // The handle is cleared before cancel and close, so a late SIGUSR1 finds no handle.
    if (SANE_Handle handle = s_handle) {
        s_handle = nullptr;
        sane_cancel(handle);
        sane_close(handle);
    }
    sane_exit();
    return 0;
}
