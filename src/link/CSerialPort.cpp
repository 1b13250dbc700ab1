/*
 * Runs a serial port for callers that know it by number: the number becomes a device through an
 * override, or through the port map and the choice, and a TermiosPort does the work on it. Writes
 * hand over one byte at a time against deadlines, while the exact and line reads go through a
 * SerialLineReader. One mutex covers the port and its settings; the LinkCondition beside it ends
 * waits and keeps the last fault. Settings may be made before Open, and Close gives written bytes
 * time to drain before it lets the port go.
 */
#include "link/CSerialPort.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "link/HidrawEnumeration.h"
#include "link/LinkCondition.h"
#include "link/SerialLineReader.h"
#include "link/TermiosPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// The character devices of pseudo-terminals' slave sides (the kernel's
// UNIX98_PTY_SLAVE_MAJOR and the seven majors after it).
constexpr unsigned PTY_SLAVE_FIRST_MAJOR = 136;
constexpr unsigned PTY_SLAVE_MAJORS = 8;

// Each byte of a block gets this long to find room in the driver's queue,
// and the block as a whole this long beyond its time on the line.
constexpr std::chrono::milliseconds BYTE_WRITE_WAIT{1000};

// The fault a wait on the port's output that did not end ready stands for:
// one that ran out of time found a line that does not take bytes.
LinkFault OutputFault(TermiosPort::Wait wait, int error) {
    // No system error belongs to a time-out, so the error is 0 here. Other ends of a wait get the
    // same fault as they do for reads, along with the port's error.
    if (wait == TermiosPort::Wait::TimedOut) {
        return {LinkFault::Kind::Stalled, 0};
    }
    return {SerialLineReader::FaultOf(wait), error};
}

}  // namespace

// The helpers expect the caller to hold the mutex. That is why Open uses this DeviceOf and not the
// public one, which would lock a second time.
struct CSerialPort::Impl {
    std::mutex mutex;
    ComPortMap portMap;
    std::string deviceOverride;
    SerialPortChoice choice;

    std::string DeviceOf(int port) const {
        // The override wins over both the map and the choice, whatever the port number.
        return deviceOverride.empty() ? choice.Device(ComPortDevice(portMap, port), HidrawRoot()) : deviceOverride;
    }
    std::unique_ptr<TermiosPort> port;  // null while closed
    LinkCondition condition;
    // This flag and bytesWritten describe the last Write alone; WriteByte and Drain leave them as
    // they are.
    bool writeFailed = false;
    int bytesWritten = 0;
    OpenFailure openFailure;
    LinkFault closeFault;
    PortCallHook hook;
    OutputQueueReport queueReport;
    LinkLossWatch::OnLoss onLoss;
    std::atomic<bool> lost{false};
    // After the port: it goes before the descriptor it watches.
    std::unique_ptr<LinkLossWatch> lossWatch;
    LinkTraffic* traffic = nullptr;

    void TellWritten(const unsigned char* data, int count) const {
        if (traffic != nullptr && count > 0) {
            traffic->Bytes(LinkTraffic::Link::Serial, LinkTraffic::Direction::Out,
                           std::span<const unsigned char>(data, static_cast<std::size_t>(count)), false);
        }
    }

    SerialLineReader reader;

    void StartWatch(const std::string& device) {
        lost = false;
        if (!port || !onLoss) {
            return;
        }
        // The callback runs without the mutex and touches only the atomic flag and its own copy of
        // onLoss. The flag is set first, so Lost() holds by the time the loss is told.
        lossWatch = std::make_unique<LinkLossWatch>(port->Fd(), device, [this, tell = onLoss](const std::string& reason) {
            lost = true;
            tell(reason);
        });
    }
    void EndWatch() {
        // Ended before the flag is cleared, so that a late loss of the old port is not taken for
        // one of the next.
        lossWatch.reset();
        lost = false;
    }

    // A read on a closed port fails at once: it can deliver nothing.
    template <typename Read>
    int ReadWith(Read read) {
        if (!port) {
            condition.SetFault({LinkFault::Kind::NotOpen, 0});
            return 0;
        }
        const int result = read(*port);
        // Taken over after each read, good or bad, so LastFault speaks of the latest one.
        condition.SetFault(reader.Fault());
        return result;
    }
};

CSerialPort::CSerialPort() : m_impl(std::make_unique<Impl>()) {}

// Goes through Close so that bytes still queued get their bounded drain here too.
CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::SetPortMap(ComPortMap map) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->portMap = std::move(map);
}

void CSerialPort::SetDeviceOverride(std::string device) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->deviceOverride = std::move(device);
}

void CSerialPort::SetChoice(SerialPortChoice choice) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->choice = std::move(choice);
}

std::vector<AttachedDevice> CSerialPort::Candidates(int port) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->deviceOverride.empty()) {
        // An empty choice is used on purpose: the configured one narrows what the map says and
        // must not rule out an override.
        return SerialPortChoice{}.Candidates(m_impl->deviceOverride, HidrawRoot());
    }
    return m_impl->choice.Candidates(ComPortDevice(m_impl->portMap, port), HidrawRoot());
}

std::string CSerialPort::MappingOf(int port) const {
    std::lock_guard lock(m_impl->mutex);
    return ComPortDevice(m_impl->portMap, port);
}

std::string CSerialPort::DeviceOf(int port) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->DeviceOf(port);
}

bool CSerialPort::Open(int port, int baud) {
    std::lock_guard lock(m_impl->mutex);
    // Neither the number nor the rate is compared with the open port's, so a change of either
    // takes a Close first.
    if (m_impl->port) {
        return 1;  // already open: the port keeps its rate
    }
    const std::string device = m_impl->DeviceOf(port);
    // The hook goes in with the call, as opening already acts on the device. The queue report and
    // the traffic can only be set once there is a port.
    m_impl->port = TermiosPort::Open(device, baud, m_impl->condition.InterruptFd(), m_impl->openFailure, m_impl->hook);
    if (m_impl->port) {
        m_impl->port->SetQueueReport(m_impl->queueReport);
        m_impl->port->SetTraffic(m_impl->traffic);
        if (m_impl->traffic != nullptr) {
            m_impl->traffic->Speed(baud);
        }
    }
    // Runs after a failed open as well, where it only clears the lost flag.
    m_impl->StartWatch(device);
    return m_impl->port ? 1 : 0;
}

void CSerialPort::Close() {
    // A worker waiting on the port lets go of it at once.
    m_impl->condition.CutWaits();
    std::lock_guard lock(m_impl->mutex);
    // That cut was for the worker: the drain below waits, and only a stop
    // ends it early.
    m_impl->condition.EndCut();
    m_impl->closeFault = {};
    // The watch must let go of the descriptor before the port closes it.
    m_impl->EndWatch();
    if (m_impl->port) {
        const TermiosPort::DrainEnd drained = m_impl->port->Release();
        if (drained.wait != TermiosPort::Wait::Ready) {
            // LastError is read while the port still exists, so this has to come before the reset.
            // The result has a field of its own and leaves LastFault alone.
            m_impl->closeFault = OutputFault(drained.wait, m_impl->port->LastError());
        }
        m_impl->port.reset();
    }
}

int CSerialPort::WriteByte(unsigned char b) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->port && m_impl->port->WriteOneByte(b, Clock::now() + BYTE_WRITE_WAIT) == TermiosPort::Wait::Ready) {
        m_impl->TellWritten(&b, 1);
    }
    // The result says nothing about delivery: a closed port or a full queue gives 1 as well, and
    // no fault is set.
    return 1;
}

int CSerialPort::Write(const unsigned char* data, int length) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->writeFailed = false;
    m_impl->bytesWritten = 0;
    // Null data and a negative length count as failures like a closed port, with the same fault. A
    // length of 0 on an open port succeeds and also returns 0, so only WriteFailed tells the two
    // apart.
    if (!m_impl->port || data == nullptr || length < 0) {
        m_impl->writeFailed = true;
        m_impl->condition.SetFault({LinkFault::Kind::NotOpen, 0});
        return 0;
    }
    // A line that takes no byte for a second, or is far slower than its
    // rate, has stopped: the rest of the block is not handed over, as it
    // could not go out either.
    TermiosPort& port = *m_impl->port;
    // Two limits work together. For 100 bytes at 1 ms each the block has 1100 ms: a line that
    // takes nothing fails after 1000 ms by the byte limit, and one that takes a byte every 50 ms
    // is stopped by the block limit after about 22 bytes.
    const Clock::time_point blockDeadline = Clock::now() + BYTE_WRITE_WAIT + port.ByteTime() * length;
    for (int i = 0; i < length; ++i) {
        const TermiosPort::Wait wait = port.WriteOneByte(data[i], std::min(blockDeadline, Clock::now() + BYTE_WRITE_WAIT));
        if (wait != TermiosPort::Wait::Ready) {
            m_impl->writeFailed = true;
            m_impl->condition.SetFault(OutputFault(wait, port.LastError()));
            break;
        }
        // Counts bytes the driver took, which may still be queued; Drain waits for those to go
        // out.
        ++m_impl->bytesWritten;
    }
    m_impl->TellWritten(data, m_impl->bytesWritten);
    // The full length is returned even when the block was cut short, so callers need WriteFailed
    // and BytesWritten to learn what happened.
    return length;
}

bool CSerialPort::WriteFailed() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->writeFailed;
}

int CSerialPort::BytesWritten() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bytesWritten;
}

bool CSerialPort::Drain() {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->port) {
        m_impl->condition.SetFault({LinkFault::Kind::NotOpen, 0});
        return false;
    }
    const TermiosPort::DrainEnd drained = m_impl->port->DrainOutput();
    if (drained.wait == TermiosPort::Wait::Ready) {
        return true;
    }
    m_impl->condition.SetFault(OutputFault(drained.wait, m_impl->port->LastError()));
    return false;
}

int CSerialPort::ReadWithin(unsigned char* buffer, int limit, std::chrono::milliseconds wait) {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->port || buffer == nullptr || limit < 1) {
        return 0;
    }
    TermiosPort& port = *m_impl->port;
    int count = port.ReadQueued(buffer, limit);
    // Waits only when nothing was queued, and then reads once, so the result may be well below the
    // limit. A wait that ends without data returns 0 and sets no fault.
    if (count == 0 && wait.count() > 0 && port.WaitReadable(Clock::now() + wait) == TermiosPort::Wait::Ready) {
        count = port.ReadQueued(buffer, limit);
    }
    // A negative count is a failed read, which is kept apart from silence by the Gone fault.
    if (count < 0) {
        m_impl->condition.SetFault({LinkFault::Kind::Gone, port.LastError()});
        return 0;
    }
    return count;
}

int CSerialPort::Read(unsigned char* buffer, int limit) {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->port || buffer == nullptr || limit < 1) {
        return 0;
    }
    // A failed read also comes out as 0 here and leaves no fault; ReadWithin is the call that
    // records one.
    return std::max(m_impl->port->ReadQueued(buffer, limit), 0);
}

bool CSerialPort::ReadExact(unsigned char* buffer, int count, int timeoutSeconds) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ReadWith(
        [&](TermiosPort& port) { return m_impl->reader.ReadExact(port, buffer, count, timeoutSeconds); });
}

bool CSerialPort::ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ReadWith(
        [&](TermiosPort& port) { return m_impl->reader.ReadLine(port, buffer, capacity, timeoutSeconds); });
}

void CSerialPort::DiscardInput() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->port) {
        m_impl->port->DiscardInput();
    }
}

LinkFault CSerialPort::LastFault() const {
    return m_impl->condition.Fault();
}

void CSerialPort::CutWaits(bool cut) {
    if (cut) {
        m_impl->condition.CutWaits();
    } else {
        m_impl->condition.EndCut();
    }
}

void CSerialPort::Interrupt() {
    m_impl->condition.Stop();
}

bool CSerialPort::IsPseudoTerminal() const {
    std::lock_guard lock(m_impl->mutex);
    struct stat status {};
    // Asks the open descriptor, not the path, whose name may by now stand for something else. The
    // device number read below has a meaning only for device files.
    if (!m_impl->port || ::fstat(m_impl->port->Fd(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    // One unsigned comparison tests both ends of the range: major 136 gives 0 and 143 gives 7,
    // both below 8, while 144 gives 8 and major 4 wraps round to a huge number.
    return major(status.st_rdev) - PTY_SLAVE_FIRST_MAJOR < PTY_SLAVE_MAJORS;
}

OpenFailure CSerialPort::LastOpenFailure() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openFailure;
}

LinkFault CSerialPort::LastCloseFault() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->closeFault;
}

void CSerialPort::SetTraffic(LinkTraffic* traffic) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->traffic = traffic;
    // Handed on to an open port at once; while closed, the stored pointer waits for the next Open.
    // Written bytes are told from this class through TellWritten.
    if (m_impl->port) {
        m_impl->port->SetTraffic(traffic);
    }
}

void CSerialPort::SetCallHook(PortCallHook hook) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->hook = std::move(hook);
    if (m_impl->port) {
        m_impl->port->SetCallHook(m_impl->hook);
    }
}

void CSerialPort::SetQueueReport(OutputQueueReport report) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->queueReport = std::move(report);
    if (m_impl->port) {
        m_impl->port->SetQueueReport(m_impl->queueReport);
    }
}

void CSerialPort::WatchForLoss(LinkLossWatch::OnLoss onLoss) {
    std::lock_guard lock(m_impl->mutex);
    // An open port keeps the watch it has, or none; the new function is used from the next
    // successful Open.
    m_impl->onLoss = std::move(onLoss);
}

bool CSerialPort::Lost() const { return m_impl->lost; }
