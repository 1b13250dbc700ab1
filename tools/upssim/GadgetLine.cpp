/*
 * Runs the device's end of a USB gadget over a non-blocking node. The constructor binds the gadget
 * before opening its node, and teardown unbinds before closing; Unplug and Replug keep the same
 * orders. Bytes come in through Read, directly or by way of TakeQueued, and go out through Write,
 * which spends one deadline over all its pieces. The stalled flag hides the descriptor from
 * readers and keeps a serial node from being opened. Where and HostNode look at the host's side
 * instead, to find the node that the tool opens.
 */
#include "GadgetLine.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "devsim/TerminalWaits.h"
#include "link/DeviceArrival.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Raw both ways. TCSANOW: a drain on a gadget's tty can wait on a host that
// does not read.
void MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        // CLOCAL ignores the modem control lines and CREAD enables the receiver.
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

// Compares whole path components, so /a/b2 is not below /a/b, while a path does count as below
// itself.
bool Below(const fs::path& path, const fs::path& top) {
    const auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return topEnd == top.end();
}

}  // namespace

GadgetLine::GadgetLine(const UsbGadget::Identity& identity, const std::string& udc, Function function,
                       bool takesNothing)
    : m_gadget(identity, udc), m_function(function), m_stalled(takesNothing) {
    m_gadget.Bind();
    OpenNode();
}

GadgetLine::~GadgetLine() {
    // Unbound first: a gadget's tty closed with output the host never read
    // would wait for it.
    m_gadget.Unbind();
    m_fd.Reset();
}

void GadgetLine::OpenNode() {
    // The old descriptor is closed first, so a stalled serial line is left without one, and Write
    // then reports Failed.
    m_fd.Reset();
    // A serial function's node opened even once takes the host's bytes from then on.
    if (m_function == Function::Serial && m_stalled) {
        return;
    }
    const fs::path node = m_function == Function::Hid ? m_gadget.HidNode() : m_gadget.SerialNode();
    // O_NONBLOCK is what lets Read return Nothing and WriteOne wait with a deadline, instead of
    // blocking in the system call.
    m_fd.Reset(::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_fd.IsValid()) {
        ThrowErrno(node.string());
    }
    if (m_function == Function::Serial) {
        MakeRaw(m_fd.Get());
    }
}

// Finds the class entry whose device, with symbolic links resolved, lies below the gadget's host
// controller. The result is empty when there is no such controller, the directory can't be read or
// no entry fits.
std::string GadgetLine::HostNode() const {
    const std::optional<fs::path> host = m_gadget.HostController();
    const fs::path classDir = m_function == Function::Hid ? "/sys/class/hidraw" : "/sys/class/tty";
    std::error_code error;
    for (fs::directory_iterator it(classDir, error), end; host && !error && it != end; it.increment(error)) {
        // Kept apart from `error`, which ends the loop: an entry that can't be resolved is only
        // skipped.
        std::error_code ignored;
        const fs::path device = fs::canonical(it->path() / "device", ignored);
        const fs::path node = fs::path("/dev") / it->path().filename();
        // The entry in /sys alone is not enough, as the tool needs the node in /dev.
        if (!ignored && Below(device, *host) && fs::exists(node, ignored)) {
            return node.string();
        }
    }
    return {};
}

std::string GadgetLine::Where(std::chrono::milliseconds wait) const {
    if (!m_gadget.HostController()) {
        return m_gadget.Udc();
    }
    std::string node;
    DeviceArrival arrival;
    // The predicate leaves its latest finding in `node`, so the check below needs no result from
    // the wait itself.
    arrival.WaitUntil({"/dev"}, Clock::now() + wait, [this, &node] {
        node = HostNode();
        return !node.empty();
    });
    if (node.empty()) {
        throw std::system_error(ETIMEDOUT, std::generic_category(),
                                "the host shows no node of the gadget on " + m_gadget.Udc());
    }
    return node;
}

// Gives -1, which poll ignores, while the line is unplugged or stalled. Write uses m_fd directly,
// so a line stalled after its node was opened can still send.
int GadgetLine::Fd() const { return m_gadget.Bound() && !m_stalled ? m_fd.Get() : -1; }

DeviceLine::Arrival GadgetLine::Read(std::size_t most) {
    // At least 1 byte is asked for, since a read of 0 bytes returns 0 and would pass for a
    // hang-up; a `most` of 5000 is cut to 4096. The returned span points into m_buffer and holds
    // only until the next Read.
    const ssize_t count = ::read(m_fd.Get(), m_buffer.data(), std::clamp<std::size_t>(most, 1, m_buffer.size()));
    if (count > 0) {
        return {Arrival::Kind::Data, std::span(m_buffer.data(), static_cast<std::size_t>(count))};
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return {Arrival::Kind::Nothing, {}};
    }
    // A gadget's tty hangs up when its host goes; its HID node never does.
    return {Arrival::Kind::HangUp, {}};
}

void GadgetLine::TakeQueued(const std::function<bool(std::span<const char>)>& take) {
    // Fd is asked again each round, so a callback that stalls or unplugs the line ends the loop.
    while (Fd() >= 0) {
        const Arrival arrival = Read(READ_ALL);
        if (arrival.kind != Arrival::Kind::Data || !take(arrival.bytes)) {
            return;
        }
    }
}

// Adds to `unwritten` rather than setting it, so the caller can sum over several writes. A partial
// write goes on with the rest of the bytes, and only a full queue (EAGAIN) leads to waiting.
DeviceLine::WriteEnd GadgetLine::WriteOne(std::span<const char> bytes, Clock::time_point deadline, int stopFd,
                                          std::size_t& unwritten) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.Get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            unwritten += bytes.size();
            return WriteEnd::Failed;
        }
        const devsim::Room room = devsim::WaitForRoom(m_fd.Get(), stopFd, deadline);
        if (room != devsim::Room::Free) {
            unwritten += bytes.size();
            return room == devsim::Room::Stopped ? WriteEnd::Stopped : WriteEnd::Stalled;
        }
    }
    return WriteEnd::Written;
}

DeviceLine::WriteResult GadgetLine::Write(const std::vector<std::string>& pieces, std::chrono::milliseconds limit,
                                          int stopFd) {
    std::size_t unwritten = 0;
    for (const std::string& piece : pieces) {
        unwritten += piece.size();
    }
    // With no way out, the total of all pieces is reported as unwritten.
    if (!m_gadget.Bound() || !m_fd.IsValid()) {
        return {WriteEnd::Failed, unwritten};
    }
    const Clock::time_point deadline = Clock::now() + limit;
    // From here on it counts only what stays behind.
    unwritten = 0;
    // A serial function takes a stream; a HID function one input report per write.
    std::vector<std::string> writes = pieces;
    if (m_function == Function::Serial) {
        std::string bytes;
        for (const std::string& piece : pieces) {
            bytes += piece;
        }
        writes = {bytes};
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const WriteEnd end = WriteOne(writes[i], deadline, stopFd, unwritten);
        if (end != WriteEnd::Written) {
            // Later writes are not tried, so they count in full: of three 8-byte reports, a
            // failure on the second gives 8 + 8 = 16 unwritten bytes.
            for (std::size_t rest = i + 1; rest < writes.size(); ++rest) {
                unwritten += writes[rest].size();
            }
            return {end, unwritten};
        }
    }
    return {WriteEnd::Written, 0};
}

void GadgetLine::Reattach() { OpenNode(); }

void GadgetLine::Unplug() {
    m_gadget.Unbind();
    m_fd.Reset();
}

void GadgetLine::Replug() {
    m_gadget.Bind();
    // A stall outlasts the replug: a stalled serial function stays unopened.
    OpenNode();
}
