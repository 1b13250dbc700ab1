/*
 * Looks up by control id the texts a screen reader is given for a widget, and hands out the fixed
 * order in which Tab walks the service view. The texts sit in two constant tables: preset ids that
 * share one sentence, and rows with an id, an optional name and a description. Describe tries the
 * presets first and the rows second, and writes what it finds straight into the widget. The Tab
 * order is a separate list of the same ids, so a new control that takes the focus has to be
 * entered there as well as in a table.
 */
#include "qt/ControlAccessibility.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>

#include "base/ControlIds.h"

namespace {

// One row of the table below. The texts are plain pointers, so they have to be string literals or
// something else that lives as long as the program.
struct Description {
    int id;
    const char* name;  // nullptr: the control's own caption
    const char* description;
};

using namespace ctl;

// The cycle's preset commands, all alike.
constexpr const char* PRESET = "Sent in each round of the automatic command cycle";
// The array's length is deduced from the list, so adding an id here is enough for Describe to find
// it. An id placed here needs no row in DESCRIPTIONS: that table is not reached for it.
constexpr std::array PRESETS = {IDC_CHK_Q1, IDC_CHK_LF,   IDC_CHK_BL,  IDC_CHK_V,   IDC_CHK_V2,
                                IDC_CHK_V3, IDC_CHK_BTUN, IDC_CHK_SI,  IDC_CHK_BRR, IDC_CHK_UAS,
                                IDC_CHK_CF, IDC_CHK_CF2,  IDC_CHK_FWV};
// Rows are searched from the top and the first match wins, so a second row with the same id would
// have no effect. The texts are read as Latin-1: a character outside it, stored as UTF-8, would
// come out as several wrong ones.
constexpr std::array DESCRIPTIONS = {
    Description{IDC_DEVICE_COMBO, "Device", "The devices of UPSDeviceList.ini; Open Device opens the one chosen"},
    Description{IDC_OPEN_DEVICE, nullptr, "Opens the device chosen in the list"},
    Description{IDC_CLOSE_DEVICE, nullptr, "Closes the open device"},
    Description{IDC_LOG_LIST, "Log Information",
                "What the tool did and what the device answered, the newest line last; the explanations the tool "
                "adds are muted. Shift with the arrow keys selects lines, Ctrl+C copies them"},
    Description{IDC_CLEAR_LOG, nullptr, "Empties the log panel; the session's log file keeps every line"},
    Description{IDC_COMM_GROUP, nullptr, "Commands to the UPS, typed or sent by the automatic cycle"},
    Description{IDC_COMMAND_EDIT, "UPS Command (max 32 Bytes)",
                "A command for the open unit; Enter sends it, Up and Down bring back the commands sent before"},
    Description{IDC_ADD_CR, nullptr, "Appends a carriage return to the command sent"},
    Description{IDC_SEND_COMMAND, nullptr, "Sends the command to the open unit and logs its reply"},
    Description{IDC_CYCLE_INTERVAL, "Cycle interval",
                "How often a round of the ticked commands begins; no pause: one round right after the other"},
    Description{IDC_BEGIN_AUTO_SEND, nullptr,
                "Starts the automatic command cycle with the ticked commands, logged to UPSlog.txt"},
    Description{IDC_STOP_AUTO_SEND, nullptr, "Stops the automatic command cycle"},
    Description{IDC_BATTERY_TEST, nullptr,
                "Runs the UPS's own battery test, read through Q1, and gives its verdict; pressed while the test "
                "runs, ends it"},
    Description{IDC_UPS_GROUP, nullptr, "Firmware update of the UPS"},
    Description{IDC_UPS_SELECT_FILE, nullptr, "Chooses an S19 file and prepares it for the open UPS"},
    Description{IDC_PROTECT_SECTION, nullptr, "Also sends the records of the protected address range"},
    Description{IDC_VERIFY_VERSION, nullptr, "Asks the UPS for its firmware version before and after the update"},
    Description{IDC_UPS_UPDATE, nullptr, "Sends the prepared firmware to the UPS, once confirmed"},
    Description{IDC_CANCEL_UPDATE, nullptr, "Stops the UPS firmware update under way, as a failure"},
    Description{IDC_UPS_PROGRESS, "UPS firmware update progress", "How much of the UPS firmware has been sent"},
    Description{IDC_UPS_PERCENT, "UPS firmware update percent", "How much of the UPS firmware has been sent"},
    Description{IDC_USB_GROUP, nullptr, "Firmware update of the USB card"},
    Description{IDC_USB_SELECT_FILE, nullptr, "Chooses an S19 file and prepares it for the open USB card"},
    Description{IDC_USB_UPDATE, nullptr, "Sends the prepared firmware to the USB card, once confirmed"},
    Description{IDC_USB_PROGRESS, "USB firmware update progress", "How much of the USB card's firmware has been sent"},
    Description{IDC_USB_PERCENT, "USB firmware update percent", "How much of the USB card's firmware has been sent"},
};

}  // namespace

void ControlAccessibility::Describe(QWidget& control, int id) {
    if (std::find(PRESETS.begin(), PRESETS.end(), id) != PRESETS.end()) {
        control.setAccessibleDescription(QLatin1String(PRESET));
        return;
    }
    const auto found = std::find_if(DESCRIPTIONS.begin(), DESCRIPTIONS.end(),
                                    [id](const Description& description) { return description.id == id; });
    // An unknown id leaves the widget as it was, with whatever name and description it already
    // has.
    if (found == DESCRIPTIONS.end()) {
        return;
    }
    // With no name in the row, setAccessibleName is not called at all, which leaves Qt to offer
    // the caption, as it does for buttons and group boxes.
    if (found->name != nullptr) {
        control.setAccessibleName(QLatin1String(found->name));
    }
    control.setAccessibleDescription(QLatin1String(found->description));
}

const std::vector<int>& ControlAccessibility::ServiceTabOrder() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. Group boxes, progress bars and percent fields have descriptions above but are
    // left out here, as they take no input.
    static const std::vector<int> order = {
        IDC_DEVICE_COMBO,    IDC_OPEN_DEVICE,     IDC_CLOSE_DEVICE,    IDC_COMMAND_EDIT, IDC_ADD_CR,
        IDC_SEND_COMMAND,    IDC_CHK_Q1,          IDC_CHK_LF,          IDC_CHK_BL,       IDC_CHK_V,
        IDC_CHK_V2,          IDC_CHK_V3,          IDC_CHK_BTUN,        IDC_CHK_SI,       IDC_CHK_BRR,
        IDC_CHK_UAS,         IDC_CHK_CF,          IDC_CHK_CF2,         IDC_CHK_FWV,      IDC_CYCLE_INTERVAL,
        IDC_BEGIN_AUTO_SEND, IDC_STOP_AUTO_SEND,  IDC_BATTERY_TEST,    IDC_UPS_SELECT_FILE, IDC_PROTECT_SECTION,
        IDC_VERIFY_VERSION,  IDC_UPS_UPDATE,      IDC_CANCEL_UPDATE,   IDC_USB_SELECT_FILE, IDC_USB_UPDATE,
        IDC_LOG_LIST,        IDC_CLEAR_LOG,
    };
    return order;
}
