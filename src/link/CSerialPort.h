#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/DeviceList.h"
#include "link/LinkLossWatch.h"
#include "link/LinkTraffic.h"
#include "link/PortCall.h"
#include "link/SerialLink.h"
#include "link/SerialPortChoice.h"

// The RS232 link over termios. Port numbers map to devices through the
// device list's COMPORTS section. Reads never wait for bytes that have not
// arrived; the line-reading calls wait with poll() against a monotonic
// deadline, so a silent device costs no CPU, and a time-out of n seconds
// lasts n seconds. A vanished device ends every wait at once with failure.
// Every operation holds the link's mutex, so two threads never use the port
// at once; Close and Interrupt end a wait in progress at once. A block whose
// bytes the line stops taking fails within its time on the line plus a
// second. What was written drains before the port closes or changes its
// settings, for at most its time on the line plus half a second (a stop ends
// that wait at once); what did not drain then is thrown away.
class CSerialPort : public SerialLink {
public:
    CSerialPort();
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    void SetPortMap(ComPortMap map);
    // Every port number stands for this device from now on (empty: the map again).
    void SetDeviceOverride(std::string device);
    // Narrows what a port number's mapping stands for (SerialPortChoice).
    void SetChoice(SerialPortChoice choice);
    // The attached ports a port number may stand for (the override: itself).
    std::vector<AttachedDevice> Candidates(int port) const;

    bool Open(int port, int baud) override;  // true when open (or already open)
    void Close() override;                   // drains first
    int WriteByte(unsigned char b);  // always 1
    int Write(const unsigned char* data, int length) override;  // 0 when closed, else length
    int Read(unsigned char* buffer, int limit);  // bytes placed, 0 when none waiting
    // 1 when `count` bytes arrived within the time-out, else 0.
    bool ReadExact(unsigned char* buffer, int count, int timeoutSeconds) override;
    // 1 when a CR arrived within the time-out; the bytes before it and the CR
    // are stored, nothing after it is taken from the port. 0 at once when
    // `capacity` bytes came without a CR. No terminating zero is added.
    bool ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) override;
    bool WriteFailed() const override;
    int BytesWritten() const override;
    bool Drain() override;
    int ReadWithin(unsigned char* buffer, int limit, std::chrono::milliseconds wait) override;
    void DiscardInput() override;
    LinkFault LastFault() const override;
    void Interrupt() override;
    bool IsPseudoTerminal() const override;
    // Ends any wait on the device at once, now and until called with false.
    void CutWaits(bool cut);

    // The device a port number stands for (empty when none), its mapping in
    // the device list, and why the last Open failed.
    std::string DeviceOf(int port) const;
    std::string MappingOf(int port) const;
    OpenFailure LastOpenFailure() const;
    // Why the last Close could not drain what was written within its bound
    // (kind None when it did); the rest was thrown away.
    LinkFault LastCloseFault() const;

    // From now on, while the port is open, its going away (a hang-up, its
    // device removed) is told to `onLoss` from a thread of the watch's own,
    // once an open; Lost() then holds until the next Open or Close.
    void WatchForLoss(LinkLossWatch::OnLoss onLoss);
    bool Lost() const;
    // The open port and every port opened from now on tell `hook` what they
    // do to their device.
    void SetCallHook(PortCallHook hook);
    // The open port and every port opened from now on take their driver's
    // count of queued output through `report` (empty: as it is).
    void SetQueueReport(OutputQueueReport report);
    // From now on every byte written and read, and the rate of every open,
    // is told to `traffic` (null: to nobody); it must outlive the link's use.
    void SetTraffic(LinkTraffic* traffic);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
