#include "firmware/TransferProfiles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ControlIds.h"

namespace {

using namespace ctl;
using Profile = TransferProfile;
using Rule = TransferProfile::AddressRule;
using States = std::vector<std::pair<int, bool>>;

const char* const UPS_READY = "UPS ready for firmware update";
const char* const UPS_NOT_READY = "UPS no ready for firmware update";
const char* const UPS_NOT_READY_BOX = "Firmware update check ready error";
const char* const UPS_SKIP = "Skip a row data block";
const char* const UPS_ROW_SENT = "Send a row data block";

// The UPS panel while a UPS transfer runs: only "Cancel Update" is on.
States UpsStartStates() {
    return {{IDC_SEND_COMMAND, false},    {IDC_CLOSE_DEVICE, false}, {IDC_BEGIN_AUTO_SEND, false},
            {IDC_STOP_AUTO_SEND, false},  {IDC_UPS_SELECT_FILE, false}, {IDC_USB_UPDATE, false},
            {IDC_USB_SELECT_FILE, false}, {IDC_CANCEL_UPDATE, true}};
}

// After a transfer over HID: both "Update Firmware" buttons off, so that a
// further update needs a new preparation.
States HidEndStates() {
    return {{IDC_SEND_COMMAND, true},   {IDC_CLOSE_DEVICE, true},   {IDC_BEGIN_AUTO_SEND, true},
            {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, true}, {IDC_UPS_UPDATE, false},
            {IDC_USB_UPDATE, false},     {IDC_USB_SELECT_FILE, true}, {IDC_CANCEL_UPDATE, false}};
}

// The UPS panel, over either link.
Profile::Panel UpsPanel(States endStates) {
    return {.name = "ups",
            .selectButton = IDC_UPS_SELECT_FILE,
            .updateButton = IDC_UPS_UPDATE,
            .progressBar = IDC_UPS_PROGRESS,
            .percentField = IDC_UPS_PERCENT,
            .startStates = UpsStartStates(),
            .endStates = std::move(endStates)};
}

// What a UPS transfer says, over either link (over RS232 a record is one frame).
Profile::Texts UpsTexts() {
    return {.mapOk = "Map bin file OK",
            .mapError = "Map bin file Error",
            .frameAccepted = "Send the UPS firmware data OK",
            .firstFrameRefused = "Send the UPS firmware data Err",
            .laterFrameRefused = "Send the UPS firmware data error",
            .succeeded = {"UPS firmware update successful!", "Firmware Update Successful"},
            .failed = {"UPS firmware update failure!", "Firmware Update Failure"}};
}

Profile MakeUpsHid() {
    return Profile{
        .name = "ups-hid",
        .title = "UPS over HID",
        .firmware = FirmwareKind::Ups,
        .link = LINK_HID,
        .rowSize = 16,
        .frame = {.size = 16, .dataBytes = 8, .endFirst = 0x10, .endSize = 16},
        // Every model but the "TR" family ends the transfer, as a success, at its first protected record.
        .records = {.rules = {Rule{0xFB00, 0xFFFF, RecordStep::Finished, "Skip row data block"}},
                    .protectSectionSendsAll = true,
                    .sentLine = UPS_ROW_SENT},
        // The "TR" family keeps a split protected range and goes on after it.
        .familyRecords = {{ModelFamily::TR,
                           {.rules = {Rule{0xFA00, 0xFBBF, RecordStep::Skipped, UPS_SKIP},
                                      Rule{0xFC00, 0xFDFF, RecordStep::Skipped, UPS_SKIP}},
                            .protectSectionSendsAll = true,
                            .sentLine = ""}}},
        .honoursCancel = true,
        .checksVersion = true,
        .pauseBeforeFirstRecord = std::chrono::milliseconds(0),
        .readiness = {.command = "DFU\r",
                      .readyLine = UPS_READY,
                      .notReadyLine = UPS_NOT_READY,
                      .notReadyBox = UPS_NOT_READY_BOX},
        .panel = UpsPanel(HidEndStates()),
        .texts = UpsTexts()};
}

Profile MakeCard() {
    const char* const skip = "Skip a USB row data block";
    return Profile{
        .name = "card",
        .title = "USB card",
        .firmware = FirmwareKind::Card,
        .link = LINK_HID,
        .rowSize = 32,
        .frame = {.size = 16, .dataBytes = 8, .endFirst = 0x07, .endSize = 16},
        // The first page and the top of memory are never sent; there is no protect-section option.
        .records = {.rules = {Rule{0x0000, 0x00FF, RecordStep::Skipped, skip},
                              Rule{0xF800, 0xFFFF, RecordStep::Skipped, skip}},
                    .protectSectionSendsAll = false,
                    .sentLine = "Send a USB row data block(32bytes)"},
        .familyRecords = {},
        .honoursCancel = false,
        .checksVersion = false,
        .pauseBeforeFirstRecord = std::chrono::milliseconds(50),
        .readiness = {.command = "UDFU\r",
                      .readyLine = "USB ready for firmware update",
                      .notReadyLine = "USB no ready for firmware update",
                      .notReadyBox = "USB Firmware update check ready error"},
        .panel = {.name = "usb",
                  .selectButton = IDC_USB_SELECT_FILE,
                  .updateButton = IDC_USB_UPDATE,
                  .progressBar = IDC_USB_PROGRESS,
                  .percentField = IDC_USB_PERCENT,
                  // "Cancel Update" stays off: the card transfer never looks at it.
                  .startStates = {{IDC_SEND_COMMAND, false},
                                  {IDC_CLOSE_DEVICE, false},
                                  {IDC_BEGIN_AUTO_SEND, false},
                                  {IDC_STOP_AUTO_SEND, false},
                                  {IDC_UPS_SELECT_FILE, false},
                                  {IDC_UPS_UPDATE, false},
                                  {IDC_CANCEL_UPDATE, false}},
                  .endStates = HidEndStates()},
        .texts = {.mapOk = "Map USB bin file OK",
                  .mapError = "Map USB bin file Error",
                  .frameAccepted = "Send the USB firmware data OK",
                  .firstFrameRefused = "Send the USB firmware data Err",
                  .laterFrameRefused = "Send the USB firmware data error",
                  .succeeded = {"USB firmware update for %s CPU successful!", "USB Firmware Update For %s CPU Successful"},
                  .failed = {"USB firmware update failure!", "USB Firmware Update Failure"}}};
}

Profile MakeUpsSerial() {
    States endStates = HidEndStates();
    // Over RS232 the USB panel's "Select Firmware File" stays off at the end.
    for (auto& [id, enable] : endStates) {
        if (id == IDC_USB_SELECT_FILE) {
            enable = false;
        }
    }
    return Profile{
        .name = "ups-serial",
        .title = "UPS over RS232",
        .firmware = FirmwareKind::Ups,
        .link = LINK_SERIAL,
        .rowSize = 128,
        // A frame is the whole record of tmp.bin: 0x84, the address, 0x80, 128 data bytes.
        .frame = {.size = 132, .dataBytes = 128, .endFirst = 0x07, .endSize = 7},
        .records = {.rules = {Rule{0xFB00, 0xFFFF, RecordStep::Skipped, UPS_SKIP}},
                    .protectSectionSendsAll = true,
                    .sentLine = UPS_ROW_SENT},
        .familyRecords = {},
        .honoursCancel = true,
        .checksVersion = true,
        .pauseBeforeFirstRecord = std::chrono::milliseconds(0),
        .readiness = {.command = "ICP\r",
                      .readyLine = UPS_READY,
                      .notReadyLine = UPS_NOT_READY,
                      .notReadyBox = UPS_NOT_READY_BOX,
                      .notReadyCaption = "ERROR",
                      .unreachableLine = "Can't communicate with UPS, please check the RS232 cable connection.",
                      .startedLine = "UPS firmware update completed",
                      .faultLine = "UPS firmware update fault"},
        .panel = UpsPanel(endStates),
        .texts = UpsTexts()};
}

}  // namespace

const TransferProfile& TransferProfiles::UpsHid() {
    static const TransferProfile profile = MakeUpsHid();
    return profile;
}

const TransferProfile& TransferProfiles::Card() {
    static const TransferProfile profile = MakeCard();
    return profile;
}

const TransferProfile& TransferProfiles::UpsSerial() {
    static const TransferProfile profile = MakeUpsSerial();
    return profile;
}

TransferProfiles::Rows TransferProfiles::All() {
    static const std::array<const TransferProfile*, 3> rows{&UpsHid(), &Card(), &UpsSerial()};
    return rows;
}

const TransferProfile* TransferProfiles::Of(FirmwareKind firmware, LinkMode link, Rows rows) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TransferProfile* profile) {
        return profile->firmware == firmware && profile->link == link;
    });
    return row == rows.end() ? nullptr : *row;
}

const TransferProfile* TransferProfiles::PreparedFor(FirmwareKind firmware, LinkMode link, Rows rows) {
    const TransferProfile* own = Of(firmware, link, rows);
    return own != nullptr ? own : Of(FirmwareKind::Ups, link, rows);
}

const TransferProfile* TransferProfiles::StartedBy(int updateButton, LinkMode link, Rows rows) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TransferProfile* profile) {
        return profile->panel.updateButton == updateButton && profile->link == link;
    });
    return row == rows.end() ? nullptr : *row;
}

std::optional<FirmwareKind> TransferProfiles::FirmwareOfPanel(std::string_view panel, Rows rows) {
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [panel](const TransferProfile* profile) { return profile->panel.name == panel; });
    return row == rows.end() ? std::nullopt : std::optional((*row)->firmware);
}

std::vector<std::string> TransferProfiles::PanelNames(Rows rows) {
    std::vector<std::string> names;
    for (const TransferProfile* profile : rows) {
        if (std::find(names.begin(), names.end(), profile->panel.name) == names.end()) {
            names.emplace_back(profile->panel.name);
        }
    }
    return names;
}
