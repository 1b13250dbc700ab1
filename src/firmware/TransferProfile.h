#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FirmwareKind.h"
#include "base/LinkMode.h"
#include "firmware/ModelFamily.h"

// What one record of a transfer comes to.
enum class RecordStep {
    Sent,      // acknowledged; go on
    Skipped,   // left out (protected range); go on
    Finished,  // the transfer ends here as a success
    Failed,    // the transfer ends here as a failure (already logged)
};

// The closing report of a transfer: its log line and its message box.
struct ClosingReport {
    std::string line;
    std::string box;
};

// What one firmware transfer is, as data: the records of tmp.bin it walks,
// the frames a record becomes, which records it sends, the question before
// it, the panel it drives and what it says. The engine of a transfer adds
// only what its device does with the frames; the file summary, the window
// and the command line read the rest from here. TransferProfiles holds the
// rows.
struct TransferProfile {
    // Records whose start address lies from `first` to `last` (both
    // included) are not sent: they are skipped, or the transfer ends at them.
    struct AddressRule {
        unsigned first = 0;
        unsigned last = 0;
        RecordStep step = RecordStep::Skipped;  // Skipped or Finished
        const char* line = "";                  // logged for such a record
    };

    // Which records go, for one family of models (or for every model).
    struct RecordRules {
        std::vector<AddressRule> rules;  // the first that holds the address decides; none: the record is sent
        bool protectSectionSendsAll = false;  // "Update Protect Section" ticked: every record is sent
        const char* sentLine = "";  // logged once a record's frames were all accepted; empty: nothing

        // The rule that keeps a record at this address from being sent; null: it is sent.
        const AddressRule* RuleFor(unsigned address, bool protectSection) const;
        RecordStep StepFor(unsigned address, bool protectSection) const;
    };

    struct FamilyRules {
        ModelFamily family = ModelFamily::None;
        RecordRules records;
    };

    // A data frame: its size byte, the frame's address high byte first, the
    // count of data bytes, the data, zero fill to its size. A record gives
    // rowSize / dataBytes frames, frame k at the record's address + k times
    // dataBytes (a 16-bit sum). The end frame: its first byte, two zero
    // bytes, 3, "EOF", zero fill to its size.
    struct FrameLayout {
        int size = 0;       // bytes of a data frame; its first byte says so
        int dataBytes = 0;  // data bytes a frame carries
        unsigned char endFirst = 0;
        int endSize = 0;
    };

    // The question before the transfer and what the update says of its answer.
    struct Readiness {
        const char* command = "";
        const char* readyLine = "";
        const char* notReadyLine = "";
        const char* notReadyBox = "";
        const char* notReadyCaption = nullptr;  // null: the application's
        // Over RS232: before the not ready line when nothing (or only the
        // question) came back; the line once the transfer started, or when
        // the check failed.
        const char* unreachableLine = "";
        const char* startedLine = "";
        const char* faultLine = "";
    };

    // The panel of the dialog that the transfer drives: its buttons, its
    // progress bar and percent field, and the enable calls of its start and
    // its end, in the order made.
    struct Panel {
        const char* name = "";  // the command line's name of the panel: "ups", "usb"
        int selectButton = 0;
        int updateButton = 0;
        int progressBar = 0;
        int percentField = 0;
        std::vector<std::pair<int, bool>> startStates;
        std::vector<std::pair<int, bool>> endStates;
    };

    // The closing report's log line and message box.
    struct ClosingTexts {
        const char* line = "";
        const char* box = "";
    };

    struct Texts {
        const char* mapOk = "";
        const char* mapError = "";
        const char* frameAccepted = "";
        const char* firstFrameRefused = "";  // the record's first frame was not accepted
        const char* laterFrameRefused = "";  // a later one
        // "%s" stands for what the engine names the device by (the card's CPU).
        ClosingTexts succeeded;
        ClosingTexts failed;
    };

    const char* name = "";   // in JSON: "ups-hid", "card", "ups-serial"
    const char* title = "";  // for people: "UPS over HID"
    FirmwareKind firmware = FirmwareKind::Ups;
    LinkMode link = LINK_HID;
    int rowSize = 16;  // data bytes of a row of tmp.bin
    FrameLayout frame;
    // Which records are sent: by these rules, unless the model's family has its own.
    RecordRules records;
    std::vector<FamilyRules> familyRecords;
    bool honoursCancel = true;  // "Cancel Update" is looked at before each record
    bool checksVersion = false;  // the UPS's firmware version may be checked around it
    std::chrono::milliseconds pauseBeforeFirstRecord{0};
    Readiness readiness;
    Panel panel;
    Texts texts;

    // tmp.bin: size byte, two address bytes, length byte, then the row.
    static constexpr int RECORD_HEAD = 4;

    int RecordSize() const { return rowSize + RECORD_HEAD; }
    int FramesPerRecord() const { return rowSize / frame.dataBytes; }
    const RecordRules& RecordsFor(ModelFamily family) const;
    // Whether models of different families are sent different records.
    bool TellsFamiliesApart() const { return !familyRecords.empty(); }
    // Whether "Update Protect Section" changes what is sent.
    bool ProtectSectionMatters() const;

    // Frame k of a record, whose data starts at `recordData`.
    std::vector<unsigned char> DataFrame(unsigned recordAddress, const unsigned char* recordData, int k) const;
    std::vector<unsigned char> EndFrame() const;
    // The closing report, "%s" replaced by `device`.
    ClosingReport Closing(bool succeeded, std::string_view device = {}) const;
};
