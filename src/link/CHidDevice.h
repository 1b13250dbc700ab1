#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/HidLink.h"
#include "link/HidrawEnumeration.h"
#include "link/LinkFault.h"
#include "link/LinkLossWatch.h"
#include "link/LinkTraffic.h"

// The USB-HID link over the kernel's hidraw interface. Finds the first present
// HID device with a vendor and product ID that it can open for its sole use,
// and moves single reports, each bounded by a wait of 500 ms. Every operation
// holds the link's mutex, so two threads never use the device at once;
// IsOpen, Interrupt and the fault queries answer without waiting for it.
class CHidDevice : public HidLink {
public:
    // The longest a single read or write waits for the device.
    static constexpr std::chrono::milliseconds HID_REPORT_WAIT{500};

    // Which attached device Open takes: by default the first with the IDs; a
    // node takes exactly that hidraw node, whatever its IDs; a serial number
    // takes the one device with the IDs and that serial number (none or
    // several: nothing opens); a USB port path ("1-2.3") narrows the devices
    // with the IDs to those plugged in there.
    struct Choice {
        std::filesystem::path node;
        std::string serial;
        std::string usbPort;
    };

    CHidDevice();
    ~CHidDevice() override;
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // True when a present HID device with exactly these IDs was found and opened.
    bool Open(int vendorId, int productId);
    void SetChoice(Choice choice);
    // The attached interfaces that Open would try for these IDs under the
    // choice, in enumeration order (serial numbers shared by several included).
    std::vector<HidrawInterface> MatchingInterfaces(int vendorId, int productId) const;
    // Safe when closed and twice in a row; keeps the found flag. A wait in
    // progress on another thread ends at once.
    void Close();
    // The found flag of the last Open.
    bool IsOpen() const override;

    // One output report: report ID 0, the data, zero fill, exactly the
    // device's output report length. 1 when written within 500 ms.
    bool WriteReport(const unsigned char* data, int count) override;
    // One input report within 500 ms: its data bytes after the report ID, up
    // to and including the first CR, at most dest.size(); no terminating zero.
    // dest is untouched on failure.
    bool ReadReport(std::span<unsigned char> dest) override;
    bool ReadWaitingReport(std::span<unsigned char> dest) override;
    bool ReadReportWithin(std::span<unsigned char> dest, std::chrono::milliseconds wait) override;
    void DiscardInput() override;
    LinkFault LastFault() const override;
    void Interrupt() override;
    // Ends any wait on the device at once, now and until called with false.
    void CutWaits(bool cut);

    // Report lengths of the open device, report-ID byte included.
    int InputReportByteLength() const override;
    int OutputReportByteLength() const override;

    // Why the last Open found nothing.
    OpenFailure LastOpenFailure() const;
    // From now on every report written and read (and every input dropped)
    // is told to `traffic` (null: to nobody); it must outlive the link's use.
    void SetTraffic(LinkTraffic* traffic);

    // The hidraw node the last successful Open took.
    std::filesystem::path OpenedNode() const;

    // From now on, while a device is open, its going away (a hang-up, its
    // node removed) is told to `onLoss` from a thread of the watch's own,
    // once an open; Lost() then holds until the next Open or Close.
    void WatchForLoss(LinkLossWatch::OnLoss onLoss);
    bool Lost() const;

private:
    // One input report whose first byte comes within `startWithin`.
    int Read(std::span<unsigned char> dest, std::chrono::milliseconds startWithin);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
