/*
 * Finds an attached USB HID device by its node, or by its IDs with an optional serial number and
 * port, and moves single reports over its hidraw node. Open keeps the first interface that opens
 * and takes the report lengths from its descriptor; WriteReport and Read need those lengths and
 * fail with a fault until an Open has succeeded. Both wait against a deadline and on the interrupt
 * descriptor of a LinkCondition, which also holds the last fault. One mutex covers the device and
 * its settings, while the condition and two atomic flags stay outside it, so that another thread
 * can end a wait or ask for the state.
 */
#include "link/CHidDevice.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "link/LinkCondition.h"
#include "base/SystemError.h"
#include "link/HidReportDescriptor.h"
#include "link/HidrawEnumeration.h"
#include "link/HidrawNode.h"

namespace {

constexpr unsigned char REPORT_ID_NONE = 0x00;
constexpr unsigned char CARRIAGE_RETURN = 0x0D;
constexpr int LARGEST_USB_ID = 0xFFFF;

// Checked ahead of the casts in Matches, which would turn a negative ID into a large unsigned
// number and search for that.
bool IsUsbId(int id) { return id >= 0 && id <= LARGEST_USB_ID; }

// Whether two paths lead to the same node, links followed (libstdc++'s
// std::filesystem::equivalent refuses device files with ENOTSUP).
bool SameNode(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The device and inode numbers of the files themselves are compared, so a symbolic link
    // matches the node it leads to. A path that cannot be looked up makes the answer false, not an
    // error.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The data bytes after the report ID, up to and including the first CR, as
// far as dest reaches.
void CopyReplyBytes(std::span<const unsigned char> report, std::span<unsigned char> dest) {
    // The index runs one ahead of dest because report[0] is the ID. From a report 00 28 41 0D 00,
    // a dest of 8 bytes gets 28 41 0D and the rest of it is left alone; a dest of 2 bytes gets 28
    // 41 and no CR.
    for (std::size_t i = 1; i < report.size() && i - 1 < dest.size(); ++i) {
        dest[i - 1] = report[i];
        if (report[i] == CARRIAGE_RETURN) {
            break;
        }
    }
}

std::string IdText(int vendorId, int productId) {
    // Two groups of four digits, the colon and the terminating zero take 10 bytes. The masks hold
    // each ID to four digits, since %04X sets only a least width.
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(vendorId) & 0xFFFFU,
                  static_cast<unsigned>(productId) & 0xFFFFU);
    return text;
}

// Why a hidraw node did not open, and what the user can do.
std::string OpenErrorText(const std::string& node, int error) {
    if (error == HidrawNode::NOT_A_DEVICE) {
        return node + " is not a device node";
    }
    if (error == EACCES || error == EPERM) {
        return node + ": " + ErrnoText(error) +
               "; the udev rule gives the logged-in user the card, a UPS needs a rule of its own (see the README)";
    }
    if (error == EWOULDBLOCK || error == EBUSY) {
        return node + " is in use by another program or another copy of the tool";
    }
    return node + ": " + ErrnoText(error);
}

bool Matches(const HidrawInterface& candidate, const CHidDevice::Choice& choice, int vendorId, int productId) {
    // A named node decides alone: IDs, serial number and port are not looked at. Comparing the
    // paths first spares the two stat calls when they are spelled alike.
    if (!choice.node.empty()) {
        return candidate.node == choice.node || SameNode(candidate.node, choice.node);
    }
    // An empty serial number or port sets no condition; one that is given must hold together with
    // both IDs.
    return candidate.id.vendorId == static_cast<std::uint32_t>(vendorId) &&
           candidate.id.productId == static_cast<std::uint32_t>(productId) &&
           (choice.serial.empty() || candidate.serial == choice.serial) &&
           (choice.usbPort.empty() || candidate.usbPort == choice.usbPort);
}

// Keeps the enumeration order, so the first match means the same to Open and to
// MatchingInterfaces.
std::vector<HidrawInterface> Matching(const CHidDevice::Choice& choice, int vendorId, int productId) {
    std::vector<HidrawInterface> matching;
    for (const HidrawInterface& candidate : EnumerateHidraw(HidrawRoot())) {
        if (Matches(candidate, choice, vendorId, productId)) {
            matching.push_back(candidate);
        }
    }
    return matching;
}

}  // namespace

// The helpers here take no lock: the public methods call them with the mutex held, and a
// std::mutex must not be locked twice by one thread.
struct CHidDevice::Impl {
    mutable std::mutex mutex;
    std::optional<HidrawNode> node;
    HidCapabilities caps;
    // Read without the mutex: the window asks while a worker waits on a report.
    std::atomic<int> found{0};
    // Used without the mutex by Interrupt, CutWaits and LastFault, which have to get through while
    // a worker holds it during a wait.
    LinkCondition condition;
    OpenFailure openFailure;
    Choice choice;
    std::filesystem::path openedNode;
    LinkLossWatch::OnLoss onLoss;
    // Set by the watch's callback without the mutex, hence atomic. It stands before lossWatch so
    // that it still exists while the watch is destroyed.
    std::atomic<bool> lost{false};
    // After the node: it goes before the descriptor it watches.
    std::unique_ptr<LinkLossWatch> lossWatch;

    void StartWatch() {
        lost = false;
        if (!node || !onLoss) {
            return;
        }
        // The callback owns a copy of onLoss, so a later WatchForLoss does not change the function
        // under a running watch. It sets lost before it tells, so Lost() already holds for whoever
        // is told. It must not take the mutex, which EndWatch's callers hold while they destroy
        // the watch.
        lossWatch = std::make_unique<LinkLossWatch>(node->Fd(), openedNode,
                                                    [this, tell = onLoss](const std::string& reason) {
                                                        lost = true;
                                                        tell(reason);
                                                    });
    }
    void EndWatch() {
        // The watch goes first: cleared before that, the flag could be set again by the old watch
        // and then speak for the next device.
        lossWatch.reset();
        lost = false;
    }
    LinkTraffic* traffic = nullptr;

    void Tell(LinkTraffic::Direction direction, std::span<const unsigned char> bytes, bool report) const {
        if (traffic != nullptr) {
            traffic->Bytes(LinkTraffic::Link::Hid, direction, bytes, report);
        }
    }

    // The attached interfaces Open may take, in enumeration order; a reason
    // for the log when the choice rules every one out.
    std::vector<HidrawInterface> Candidates(int vendorId, int productId) {
        // The reasons set below are provisional. They stand only if no candidate is tried, because
        // OpenFirstMatch replaces the whole failure when an open fails and clears it when one
        // succeeds.
        std::vector<HidrawInterface> candidates = Matching(choice, vendorId, productId);
        const std::string ids = "VID:PID " + IdText(vendorId, productId);
        const std::string atPort = choice.usbPort.empty() ? "" : " at USB port " + choice.usbPort;
        if (!choice.node.empty()) {
            openFailure.reason = choice.node.string() + " is no attached hidraw device";
        } else if (!choice.serial.empty()) {
            openFailure.reason = candidates.empty()
                                     ? "no attached device with " + ids + atPort + " has the serial number \"" +
                                           choice.serial + "\""
                                     : std::to_string(candidates.size()) + " attached devices with " + ids + atPort +
                                           " have the serial number \"" + choice.serial + "\"; name one by its node";
            // A shared serial number does not single out a device, so with two matches none is
            // opened, rather than whichever was enumerated first.
            if (candidates.size() > 1) {
                candidates.clear();
            }
        } else if (!choice.usbPort.empty()) {
            openFailure.reason = "no attached device with " + ids + " is plugged in at USB port " + choice.usbPort;
        }
        return candidates;
    }

    bool OpenFirstMatch(int vendorId, int productId) {
        // Set before the early return and the search, so that a failed Open has a reason even when
        // nothing was tried.
        openFailure = OpenFailure{{}, 0, "no hidraw device with VID:PID " + IdText(vendorId, productId) + " is attached"};
        // With a node chosen the IDs play no part in the match, so their range does not matter
        // then.
        if (choice.node.empty() && (!IsUsbId(vendorId) || !IsUsbId(productId))) {
            return false;
        }
        for (const HidrawInterface& candidate : Candidates(vendorId, productId)) {
            int error = 0;
            std::optional<HidrawNode> opened = HidrawNode::Open(candidate.node, error);
            // When several candidates fail, the failure kept is that of the last one tried.
            if (!opened) {
                // Skipped: the search goes on; the reason stays if none opens.
                openFailure = OpenFailure{candidate.node.string(), error, OpenErrorText(candidate.node.string(), error)};
                continue;
            }
            node = std::move(opened);
            openedNode = candidate.node;
            // A descriptor that cannot be read leaves every length 0: the
            // device is found but no report can be moved.
            caps = HidReportDescriptor::Capabilities(
                ReadReportDescriptor(candidate.reportDescriptor).value_or(std::vector<unsigned char>{}));
            openFailure = {};
            return true;
        }
        return false;
    }

    // Why a report of this length cannot be moved, if it cannot: the device
    // is closed, declares no such report, or gives it no data bytes (a
    // report-ID byte alone carries nothing).
    std::optional<LinkFault::Kind> Unusable(int reportLength) const {
        // Asked before the length, because Close keeps the lengths: a closed link has to answer
        // NotOpen although its last device had usable reports.
        if (!node) {
            return LinkFault::Kind::NotOpen;
        }
        if (reportLength < 1) {
            return LinkFault::Kind::NoReport;
        }
        if (reportLength < 2) {
            return LinkFault::Kind::EmptyReport;
        }
        return std::nullopt;
    }

    // Where the bytes of one input report land in a buffer that starts with
    // the report ID: a device without Report IDs sends none, so its data
    // goes behind an ID byte of 0.
    std::span<unsigned char> WirePart(std::vector<unsigned char>& report) const {
        // With a length of 9 and no Report IDs, the wire part is the 8 bytes from report[1] on,
        // and report[0] stays 0. Either way the data starts at index 1, which CopyReplyBytes
        // relies on. The caller has ruled out lengths below 2, so the part is not empty.
        return caps.numberedReports ? std::span(report) : std::span(report).subspan(1);
    }
};

CHidDevice::CHidDevice() : m_impl(std::make_unique<Impl>()) {}

CHidDevice::~CHidDevice() = default;

bool CHidDevice::Open(int vendorId, int productId) {
    std::lock_guard lock(m_impl->mutex);
    // The watch ends before the descriptor it watches is closed. The old device is given up even
    // if the search then finds nothing, and the cleared lengths keep it from being described by
    // its predecessor's.
    m_impl->EndWatch();
    m_impl->node.reset();
    m_impl->caps = {};
    m_impl->found = m_impl->OpenFirstMatch(vendorId, productId) ? 1 : 0;
    m_impl->StartWatch();
    return m_impl->found;
}

void CHidDevice::SetChoice(Choice choice) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->choice = std::move(choice);
}

std::vector<HidrawInterface> CHidDevice::MatchingInterfaces(int vendorId, int productId) const {
    Choice choice;
    {
        // Only the copy is made under the mutex. The scan runs without it, so it holds up no
        // report on another thread.
        std::lock_guard lock(m_impl->mutex);
        choice = m_impl->choice;
    }
    if (choice.node.empty() && (!IsUsbId(vendorId) || !IsUsbId(productId))) {
        return {};
    }
    return Matching(choice, vendorId, productId);
}

void CHidDevice::Close() {
    // A worker waiting on the device lets go of it at once.
    m_impl->condition.CutWaits();
    // Locking before the cut would mean sitting out the worker's wait, since the worker holds the
    // mutex throughout. The cut is lifted only after the node is gone, so a worker that gets the
    // mutex next finds the link closed. The lengths, the found flag and the node's path are kept.
    std::lock_guard lock(m_impl->mutex);
    m_impl->EndWatch();
    m_impl->node.reset();
    m_impl->condition.EndCut();
}

void CHidDevice::WatchForLoss(LinkLossWatch::OnLoss onLoss) {
    std::lock_guard lock(m_impl->mutex);
    // Takes effect at the next Open, the one place that starts a watch.
    m_impl->onLoss = std::move(onLoss);
}

bool CHidDevice::Lost() const { return m_impl->lost; }

bool CHidDevice::IsOpen() const { return m_impl->found != 0; }

bool CHidDevice::WriteReport(const unsigned char* data, int count) {
    std::lock_guard lock(m_impl->mutex);
    const int length = m_impl->caps.outputReportByteLength;
    if (const std::optional<LinkFault::Kind> unusable = m_impl->Unusable(length)) {
        m_impl->condition.SetFault({*unusable, 0});
        return 0;
    }
    std::vector<unsigned char> report(static_cast<std::size_t>(length), 0);
    report[0] = REPORT_ID_NONE;
    // One byte of the report belongs to the ID. With a length of 9, a count of 12 sends the first
    // 8 bytes and a count of 3 sends 3 bytes and 5 zeros; a negative count or null data sends
    // zeros only.
    const int dataBytes = data == nullptr ? 0 : std::clamp(count, 0, length - 1);
    std::copy_n(data, dataBytes, report.begin() + 1);
    int error = 0;
    const LinkFault::Kind kind = m_impl->node->WriteReport(report, HidrawNode::Clock::now() + HID_REPORT_WAIT,
                                                           m_impl->condition.InterruptFd(), error);
    // Set on success too, where the kind None wipes the fault of an earlier call.
    m_impl->condition.SetFault({kind, error});
    if (kind == LinkFault::Kind::None) {
        m_impl->Tell(LinkTraffic::Direction::Out, report, true);
    }
    return kind == LinkFault::Kind::None ? 1 : 0;
}

bool CHidDevice::ReadReport(std::span<unsigned char> dest) { return Read(dest, HID_REPORT_WAIT); }

bool CHidDevice::ReadWaitingReport(std::span<unsigned char> dest) { return Read(dest, std::chrono::milliseconds(0)); }

bool CHidDevice::ReadReportWithin(std::span<unsigned char> dest, std::chrono::milliseconds wait) {
    // A wait of 2000 ms becomes 500 and a negative one 0, so the start deadline never lies beyond
    // the deadline for the whole report.
    return Read(dest, std::clamp(wait, std::chrono::milliseconds(0), HID_REPORT_WAIT));
}

int CHidDevice::Read(std::span<unsigned char> dest, std::chrono::milliseconds startWithin) {
    std::lock_guard lock(m_impl->mutex);
    const int length = m_impl->caps.inputReportByteLength;
    if (const std::optional<LinkFault::Kind> unusable = m_impl->Unusable(length)) {
        m_impl->condition.SetFault({*unusable, 0});
        return 0;
    }
    // A report of its own, so that nothing lands in dest unless a whole
    // report arrived in time.
    std::vector<unsigned char> report(static_cast<std::size_t>(length), 0);
    const std::span<unsigned char> wire = m_impl->WirePart(report);
    const HidrawNode::Clock::time_point now = HidrawNode::Clock::now();
    LinkFault fault;
    // Two deadlines from one clock reading: the first for the report to begin, the second for it
    // to be complete. A start wait of 0 thus takes only a report that is already there, yet still
    // leaves it the full time to finish.
    const std::size_t got = m_impl->node->ReadReport(wire, {now + startWithin, now + HID_REPORT_WAIT},
                                                     m_impl->condition.InterruptFd(), fault);
    if (got == 0) {
        m_impl->condition.SetFault(fault);
        return 0;
    }
    m_impl->condition.SetFault({});
    // Tells the bytes as they came from the device, without the ID byte of 0 put in front for a
    // device that sends none.
    m_impl->Tell(LinkTraffic::Direction::In, wire.first(got), true);
    CopyReplyBytes(report, dest);
    return 1;
}

void CHidDevice::DiscardInput() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->node) {
        // The callback runs under the mutex already held here, which works because Tell does not
        // lock. Dropped bytes are marked as not being a report.
        m_impl->node->DiscardQueued([this](std::span<const unsigned char> dropped) {
            m_impl->Tell(LinkTraffic::Direction::In, dropped, false);
        });
    }
}

LinkFault CHidDevice::LastFault() const {
    return m_impl->condition.Fault();
}

void CHidDevice::CutWaits(bool cut) {
    if (cut) {
        m_impl->condition.CutWaits();
    } else {
        m_impl->condition.EndCut();
    }
}

void CHidDevice::Interrupt() {
    m_impl->condition.Stop();
}

int CHidDevice::InputReportByteLength() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->caps.inputReportByteLength;
}

int CHidDevice::OutputReportByteLength() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->caps.outputReportByteLength;
}

void CHidDevice::SetTraffic(LinkTraffic* traffic) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->traffic = traffic;
}

OpenFailure CHidDevice::LastOpenFailure() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openFailure;
}

std::filesystem::path CHidDevice::OpenedNode() const {
    std::lock_guard lock(m_impl->mutex);
    // Written only by a successful Open, so it still names the last device after a Close or a
    // failed Open.
    return m_impl->openedNode;
}
