#include "link/CSerialPort.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "link/LinkCondition.h"
#include "link/TermiosPort.h"

namespace {

// Each byte of a block gets this long to find room in the driver's queue.
constexpr std::chrono::milliseconds BYTE_WRITE_WAIT{1000};
constexpr unsigned char LINE_END = 0x0D;

// What one pass over the bytes received so far concluded.
enum class Pass { Done, Failed, NeedMore };

LinkFault::Kind FaultOf(TermiosPort::Wait wait) {
    switch (wait) {
        case TermiosPort::Wait::Ready:
            return LinkFault::Kind::None;
        case TermiosPort::Wait::TimedOut:
            return LinkFault::Kind::TimedOut;
        case TermiosPort::Wait::Interrupted:
            return LinkFault::Kind::Interrupted;
        case TermiosPort::Wait::LineGone:
            break;
    }
    return LinkFault::Kind::Gone;
}

}  // namespace

struct CSerialPort::Impl {
    std::mutex mutex;
    ComPortMap portMap;
    std::string deviceOverride;

    std::string DeviceOf(int port) const {
        return deviceOverride.empty() ? ComPortDevice(portMap, port) : deviceOverride;
    }
    std::unique_ptr<TermiosPort> port;  // null while closed
    LinkCondition condition;
    bool writeFailed = false;
    OpenFailure openFailure;

    // Calls `pass` on the port's input, waiting in poll() whenever it needs
    // more, until it is done (1), fails (0), the time-out runs out (0), the
    // line goes away (0) or the wait is interrupted (0). Needs the mutex held.
    template <typename ReadPass>
    int ReadUntil(int timeoutSeconds, ReadPass pass);
};

template <typename ReadPass>
int CSerialPort::Impl::ReadUntil(int timeoutSeconds, ReadPass pass) {
    // A closed port can deliver nothing, so there is nothing to wait for.
    if (!port) {
        condition.SetFault({LinkFault::Kind::NotOpen, 0});
        return 0;
    }
    if (timeoutSeconds < 1) {
        condition.SetFault({LinkFault::Kind::TimedOut, 0});
        return 0;
    }
    const auto deadline = TermiosPort::Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (TermiosPort::Clock::now() < deadline) {
        switch (pass()) {
            case Pass::Done:
                condition.SetFault({});
                return 1;
            case Pass::Failed:
                return 0;
            case Pass::NeedMore:
                break;
        }
        const TermiosPort::Wait wait = port->WaitReadable(deadline);
        if (wait != TermiosPort::Wait::Ready && wait != TermiosPort::Wait::TimedOut) {
            condition.SetFault({FaultOf(wait), port->LastError()});
            return 0;
        }
    }
    condition.SetFault({LinkFault::Kind::TimedOut, 0});
    return 0;
}

CSerialPort::CSerialPort() : m_impl(std::make_unique<Impl>()) {}

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::SetPortMap(ComPortMap map) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->portMap = std::move(map);
}

void CSerialPort::SetDeviceOverride(std::string device) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->deviceOverride = std::move(device);
}

std::string CSerialPort::DeviceOf(int port) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->DeviceOf(port);
}

int CSerialPort::Open(int port, int baud) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->port) {
        return 1;  // already open: the port keeps its rate
    }
    m_impl->port = TermiosPort::Open(m_impl->DeviceOf(port), baud, m_impl->condition.InterruptFd(),
                                     m_impl->openFailure);
    return m_impl->port ? 1 : 0;
}

int CSerialPort::Close() {
    // A worker waiting on the port lets go of it at once.
    m_impl->condition.CutWaits();
    std::lock_guard lock(m_impl->mutex);
    m_impl->port.reset();
    m_impl->condition.EndCut();
    return 1;
}

int CSerialPort::WriteByte(unsigned char b) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->port) {
        m_impl->port->WriteOneByte(b, BYTE_WRITE_WAIT);
    }
    return 1;
}

int CSerialPort::Write(const unsigned char* data, int length) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->writeFailed = false;
    if (!m_impl->port || data == nullptr || length < 0) {
        m_impl->writeFailed = true;
        m_impl->condition.SetFault({LinkFault::Kind::NotOpen, 0});
        return 0;
    }
    // A byte that found no room still counts as handed over; only a vanished
    // line stops the block, as no later byte could go out either.
    for (int i = 0; i < length; ++i) {
        const TermiosPort::Wait wait = m_impl->port->WriteOneByte(data[i], BYTE_WRITE_WAIT);
        if (wait != TermiosPort::Wait::Ready) {
            m_impl->writeFailed = true;
            m_impl->condition.SetFault({FaultOf(wait), m_impl->port->LastError()});
        }
        if (wait == TermiosPort::Wait::LineGone || wait == TermiosPort::Wait::Interrupted) {
            break;
        }
    }
    return length;
}

bool CSerialPort::WriteFailed() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->writeFailed;
}

int CSerialPort::Read(unsigned char* buffer, int limit) {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->port || buffer == nullptr || limit < 1) {
        return 0;
    }
    return std::max(m_impl->port->ReadQueued(buffer, limit), 0);
}

int CSerialPort::ReadExact(unsigned char* buffer, int count, int timeoutSeconds) {
    std::lock_guard lock(m_impl->mutex);
    if (buffer == nullptr || count < 1) {
        return 0;
    }
    int received = 0;
    return m_impl->ReadUntil(timeoutSeconds, [&] {
        const int n = m_impl->port->ReadQueued(buffer + received, count - received);
        if (n < 0) {
            m_impl->condition.SetFault({LinkFault::Kind::Gone, m_impl->port->LastError()});
            return Pass::Failed;
        }
        received += n;
        return received >= count ? Pass::Done : Pass::NeedMore;
    });
}

int CSerialPort::ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) {
    std::lock_guard lock(m_impl->mutex);
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    int stored = 0;
    // One byte at a time, so that whatever follows the CR stays queued for
    // the next reader.
    return m_impl->ReadUntil(timeoutSeconds, [&] {
        for (;;) {
            const int n = m_impl->port->ReadQueued(buffer + stored, 1);
            if (n < 0) {
                m_impl->condition.SetFault({LinkFault::Kind::Gone, m_impl->port->LastError()});
                return Pass::Failed;
            }
            if (n == 0) {
                return Pass::NeedMore;
            }
            if (buffer[stored] == LINE_END) {
                return Pass::Done;
            }
            if (++stored >= capacity) {
                m_impl->condition.SetFault({LinkFault::Kind::Overflow, 0});
                return Pass::Failed;  // full without a line end
            }
        }
    });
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

void CSerialPort::Interrupt() {
    m_impl->condition.Stop();
}

OpenFailure CSerialPort::LastOpenFailure() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openFailure;
}
