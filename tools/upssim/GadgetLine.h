#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "DeviceLine.h"
#include "UsbGadget.h"
#include "base/UniqueFd.h"

// The device's line as the device side of a USB gadget: the HID function's
// /dev/hidgN (each read one output report without its report ID, each write
// one input report) or the ACM function's /dev/ttyGSN, a byte stream. Unlike
// a pseudo-terminal, nothing here tells the device what the tool set on its
// port: over USB the line's speed never reaches the device.
class GadgetLine : public DeviceLine {
public:
    enum class Function { Hid, Serial };

    // Makes the gadget and plugs it in. A line that is to take nothing from
    // the start (`takesNothing`) never reads its node, and never opens a
    // serial function's, so the host's writes find no taker at all (the host
    // queues what fits its buffers). Throws std::system_error.
    GadgetLine(const UsbGadget::Identity& identity, const std::string& udc, Function function, bool takesNothing);
    ~GadgetLine() override;

    // The node the tool opens: with dummy_hcd the host side's hidrawN or
    // ttyACMN, once the host has enumerated the device (at most `wait`);
    // with another controller its name, as the tool is on another machine.
    // Throws std::system_error when the host never shows the node.
    std::string Where(std::chrono::milliseconds wait) const;

    int Fd() const override;
    bool IsOpen() const override { return m_gadget.Bound(); }
    Arrival Read(std::size_t most) override;
    void TakeQueued(const std::function<bool(std::span<const char>)>& take) override;
    int LineBaud() const override { return -1; }
    WriteResult Write(const std::vector<std::string>& pieces, std::chrono::milliseconds limit, int stopFd) override;
    void Reattach() override;
    void Stall() override { m_stalled = true; }
    void Unplug() override;
    void Replug() override;

private:
    static constexpr std::size_t READ_SIZE = 4096;

    void OpenNode();
    std::string HostNode() const;
    // One piece in one write, waiting for room; `unwritten` counts what did not go out.
    WriteEnd WriteOne(std::span<const char> bytes, std::chrono::steady_clock::time_point deadline, int stopFd,
                      std::size_t& unwritten);

    UsbGadget m_gadget;
    Function m_function;
    bool m_stalled;
    UniqueFd m_fd;
    std::array<char, READ_SIZE> m_buffer{};
};
