#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/LinkLease.h"
#include "base/LinkMode.h"
#include "config/DeviceEntry.h"
#include "dialog/DeviceChoice.h"
#include "link/CHidDevice.h"
#include "link/CSerialPort.h"
#include "link/DeviceArrival.h"
#include "link/DeviceScan.h"
#include "link/LinkLossWatch.h"

class LinkTraffic;

// The unit the dialog works with: both links, the lease that gives the link
// to one exchange at a time, which link is open and which unit it reached
// (the entry's IDs, node or port, serial number, USB port path), and the
// wait for a unit to come. It tells nothing itself: the dialog does.
class DeviceSession {
public:
    DeviceSession() = default;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    static bool IsHidEntry(const DeviceEntry& entry);
    static bool IsComEntry(const DeviceEntry& entry);
    // Which firmware the entry's unit takes: the card by its vendor and product ids.
    static FirmwareKind FirmwareOf(const DeviceEntry& entry);
    // The port number of "COMn" as the dialog has always read it.
    static int ComPortNumber(const std::string& interfaceName);

    CHidDevice& Hid() { return m_hid; }
    CSerialPort& Serial() { return m_serial; }
    LinkLease& Lease() { return m_linkLease; }

    // The device list, and the entry selected in it (as the device combo
    // box's item of the same index); null when none is.
    void SetDevices(std::vector<DeviceEntry> devices);
    const std::vector<DeviceEntry>& Devices() const { return m_devices; }
    // An index outside the list selects nothing.
    void Select(int index);
    int Selected() const { return m_selected; }
    const DeviceEntry* SelectedEntry() const;

    LinkMode Mode() const { return m_linkMode; }
    void SetMode(LinkMode mode) { m_linkMode = mode; }
    int ComPort() const { return m_comPort; }
    void SetComPort(int port) { m_comPort = port; }
    // An open HID link, or the serial link.
    bool LinkOpen() const;
    // The hidraw node or serial device the open link uses; empty when none is open.
    std::string OpenedPath() const;

    void SetChoice(DeviceChoice choice);
    const DeviceChoice& Choice() const { return m_deviceChoice; }
    // The attached units the entry matches under the choice, in the order an
    // open tries them; one per USB device.
    std::vector<AttachedDevice> MatchingUnits(const DeviceEntry& entry);
    // Waits until a unit the entry matches is attached and may be opened, for
    // at most `patience`; true when one is.
    bool WaitFor(const DeviceEntry& entry, std::chrono::milliseconds patience);

    // Opens the entry's HID unit; on success remembers which, for a reopen.
    bool OpenHid(const DeviceEntry& entry, const std::vector<AttachedDevice>& units);
    // Why the entry's COM port did not open, in the words of the open's detail.
    std::string SerialOpenFailure(const std::vector<AttachedDevice>& units) const;
    // Closes whichever link is open.
    void CloseLink();
    // The HID unit opened last, after it left the bus while it restarts: waits
    // for it to come back (the same serial number or USB port) until the
    // deadline and opens it again; the node it got, when it did.
    std::optional<std::string> ReopenHid(std::chrono::steady_clock::time_point deadline);

    // The unit the open HID link took (its serial number and USB port);
    // empty fields for a serial link or when they are unknown.
    AttachedDevice OpenedUnit() const { return m_linkMode == LINK_HID ? m_openedUnit : AttachedDevice{}; }

    // Every byte both links move is told to `traffic` (null: nobody), which
    // must outlive the links' use.
    void SetLinkTraffic(LinkTraffic* traffic);
    // From now on a unit either link loses (a hang-up, its node removed) is told to `onLoss`.
    void WatchForLoss(const LinkLossWatch::OnLoss& onLoss);
    // Whether the open link lost its unit.
    bool Lost() const;

    // Ends a wait for a unit, and every wait on the links.
    void InterruptWaits();
    void InterruptLinks();
    // Ends the links' waits now and until called with false (a stop of one
    // operation, where InterruptLinks is for good).
    void CutLinkWaits(bool cut);

private:
    CHidDevice m_hid;
    CSerialPort m_serial;
    LinkLease m_linkLease;
    std::vector<DeviceEntry> m_devices;
    int m_selected = -1;
    LinkMode m_linkMode = LINK_NONE;
    int m_comPort = 0;
    DeviceChoice m_deviceChoice;
    // The entry's IDs and the unit the last HID open took, for a reopen after its restart.
    int m_openedVid = 0;
    int m_openedPid = 0;
    AttachedDevice m_openedUnit;
    DeviceArrival m_arrival;
};
