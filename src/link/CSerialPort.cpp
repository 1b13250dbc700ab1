#include "link/CSerialPort.h"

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

// Each byte of a block gets this long to find room in the driver's queue.
constexpr std::chrono::milliseconds BYTE_WRITE_WAIT{1000};

}  // namespace

struct CSerialPort::Impl {
    std::mutex mutex;
    ComPortMap portMap;
    std::string deviceOverride;
    SerialPortChoice choice;

    std::string DeviceOf(int port) const {
        return deviceOverride.empty() ? choice.Device(ComPortDevice(portMap, port), HidrawRoot()) : deviceOverride;
    }
    std::unique_ptr<TermiosPort> port;  // null while closed
    LinkCondition condition;
    bool writeFailed = false;
    OpenFailure openFailure;

    SerialLineReader reader;

    // A read on a closed port fails at once: it can deliver nothing.
    template <typename Read>
    int ReadWith(Read read) {
        if (!port) {
            condition.SetFault({LinkFault::Kind::NotOpen, 0});
            return 0;
        }
        const int result = read(*port);
        condition.SetFault(reader.Fault());
        return result;
    }
};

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

void CSerialPort::SetChoice(SerialPortChoice choice) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->choice = std::move(choice);
}

std::vector<AttachedDevice> CSerialPort::Candidates(int port) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->deviceOverride.empty()) {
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
            m_impl->condition.SetFault({SerialLineReader::FaultOf(wait), m_impl->port->LastError()});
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
    return m_impl->ReadWith(
        [&](TermiosPort& port) { return m_impl->reader.ReadExact(port, buffer, count, timeoutSeconds); });
}

int CSerialPort::ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) {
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

void CSerialPort::Interrupt() {
    m_impl->condition.Stop();
}

OpenFailure CSerialPort::LastOpenFailure() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openFailure;
}
