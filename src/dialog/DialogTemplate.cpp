#include "dialog/DialogTemplate.h"

#include "dialog/AppText.h"
#include "base/ControlIds.h"

namespace {

constexpr int DIALOG_FONT_POINTS = 9;

// Rows end in three bools in the order shown, enabled, default button. A swapped pair would still
// compile, so these names are what tells them apart.
constexpr bool SHOWN = true;
constexpr bool HIDDEN = false;
constexpr bool ENABLED = true;
constexpr bool DISABLED = false;
constexpr bool PLAIN = false;
// Used by the About box's OK button alone; the main dialog has no default button.
constexpr bool DEFAULT_BUTTON = true;

// Rows do not follow the position on screen, so a new one has to be checked against its neighbours
// by its numbers. The group boxes at x 253 with width 185 end at 438, inside the dialog's width of
// 445; they cover y 35 to 177, 185 to 258 and 263 to 324 of 331.
DialogTemplate BuildMainDialog() {
    using namespace ctl;
    using K = ControlKind;
    // The automatic cycle and both firmware panels start hidden and disabled, except for the two
    // percent texts, which are shown but empty. Send Command and Close Device are visible from the
    // start but disabled.
    return {
        102,
        APP_WINDOW_TITLE,
        445,
        331,
        DIALOG_FONT_POINTS,
        {
            {IDC_OPEN_DEVICE, K::PushButton, "Open Device", 380, 6, 58, 13, SHOWN, ENABLED, PLAIN},
            {IDC_LOG_LIST, K::ListBox, "", 7, 19, 237, 305, SHOWN, ENABLED, PLAIN},
            {IDC_LOG_LABEL, K::StaticText, "Log Information:", 7, 7, 67, 8, SHOWN, ENABLED, PLAIN},
            {IDC_CLEAR_LOG, K::PushButton, "Clear Log", 177, 6, 50, 11, SHOWN, ENABLED, PLAIN},
            {IDC_COMM_GROUP, K::GroupBox, "Commmunication With UPS", 253, 35, 185, 142, SHOWN,
             ENABLED, PLAIN},
            {IDC_COMMAND_LABEL, K::StaticText, "UPS Command(max 32 Bytes):", 266, 48, 112, 10,
             SHOWN, ENABLED, PLAIN},
            {IDC_COMMAND_EDIT, K::EditBox, "", 306, 62, 74, 12, SHOWN, ENABLED, PLAIN},
            {IDC_SEND_COMMAND, K::PushButton, "Send Command", 383, 62, 53, 12, SHOWN, DISABLED,
             PLAIN},
            {IDC_AUTO_LABEL, K::StaticText, "AUTO Send UPS Command:", 265, 83, 106, 11, HIDDEN,
             DISABLED, PLAIN},
            {IDC_CHK_Q1, K::CheckBox, "Q1", 265, 97, 35, 9, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_LF, K::CheckBox, "Lf ?", 307, 97, 32, 9, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_BL, K::CheckBox, "Bl ?", 351, 97, 32, 9, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_V, K::CheckBox, "V", 391, 97, 30, 9, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_V2, K::CheckBox, "V2", 265, 112, 34, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_V3, K::CheckBox, "V3", 307, 112, 34, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_BTUN, K::CheckBox, "BTUN", 351, 112, 36, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_SI, K::CheckBox, "Si ?", 390, 112, 36, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_BRR, K::CheckBox, "BRR", 265, 127, 38, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_BEGIN_AUTO_SEND, K::PushButton, "Begin Auto Send", 266, 160, 63, 11, HIDDEN,
             DISABLED, PLAIN},
            {IDC_STOP_AUTO_SEND, K::PushButton, "Stop Auto Send", 337, 160, 65, 11, HIDDEN,
             DISABLED, PLAIN},
            {IDC_UPS_GROUP, K::GroupBox, "UPS Firmware Update", 253, 185, 185, 73, HIDDEN,
             DISABLED, PLAIN},
            {IDC_UPS_SELECT_FILE, K::PushButton, "Select Firmware File", 329, 195, 87, 12, HIDDEN,
             DISABLED, PLAIN},
            {IDC_UPS_PROGRESS, K::ProgressBar, "", 261, 240, 140, 12, HIDDEN, DISABLED, PLAIN},
            {IDC_ADD_CR, K::CheckBox, "Add'/r'", 265, 62, 38, 12, SHOWN, ENABLED, PLAIN},
            {IDC_UPS_PERCENT, K::StaticText, "", 407, 240, 21, 10, SHOWN, ENABLED, PLAIN},
            {IDC_UPS_UPDATE, K::PushButton, "Update Firmware", 261, 195, 65, 12, HIDDEN, DISABLED,
             PLAIN},
            {IDC_UPS_PROGRESS_LABEL, K::StaticText, "Firmware Update Progress:", 265, 225, 102, 8,
             HIDDEN, DISABLED, PLAIN},
            {IDC_CLOSE_DEVICE, K::PushButton, "Close Device", 380, 22, 58, 12, SHOWN, DISABLED,
             PLAIN},
            {IDC_PROTECT_SECTION, K::CheckBox, "Update Protect Section", 262, 211, 106, 12, HIDDEN,
             DISABLED, PLAIN},
            {IDC_CANCEL_UPDATE, K::PushButton, "Cancel Update", 371, 224, 57, 11, HIDDEN, DISABLED,
             PLAIN},
            {IDC_CHK_UAS, K::CheckBox, "UAS", 307, 127, 41, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_CF, K::CheckBox, "CF", 351, 127, 32, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_CF2, K::CheckBox, "CF2", 389, 127, 36, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_CHK_FWV, K::CheckBox, "FWV", 265, 143, 44, 11, HIDDEN, DISABLED, PLAIN},
            {IDC_DEVICE_COMBO, K::ComboBox, "", 265, 13, 105, 41, SHOWN, ENABLED, PLAIN},
            {IDC_USB_GROUP, K::GroupBox, "USB Firmware Update", 253, 263, 185, 61, HIDDEN,
             DISABLED, PLAIN},
            {IDC_USB_UPDATE, K::PushButton, "Update Firmware", 261, 276, 65, 12, HIDDEN, DISABLED,
             PLAIN},
            {IDC_USB_SELECT_FILE, K::PushButton, "Select Firmware File", 329, 276, 87, 12, HIDDEN,
             DISABLED, PLAIN},
            {IDC_USB_PROGRESS_LABEL, K::StaticText, "Firmware Update Progress:", 263, 293, 102, 8,
             HIDDEN, DISABLED, PLAIN},
            {IDC_USB_PROGRESS, K::ProgressBar, "", 261, 306, 140, 12, HIDDEN, DISABLED, PLAIN},
            {IDC_USB_PERCENT, K::StaticText, "", 407, 306, 21, 10, SHOWN, ENABLED, PLAIN},
        },
    };
}

// The icon and the version text share IDC_STATIC, so that id does not single out either of them.
DialogTemplate BuildAboutDialog() {
    using K = ControlKind;
    return {
        100,
        APP_ABOUT_CAPTION,
        235,
        55,
        DIALOG_FONT_POINTS,
        {
            {IDC_STATIC, K::StaticIcon, "", 11, 17, 20, 20, SHOWN, ENABLED, PLAIN},
            {IDC_STATIC, K::StaticText, APP_ABOUT_VERSION, 40, 10, 119, 8, SHOWN, ENABLED, PLAIN},
            {IDOK, K::PushButton, "OK", 178, 7, 50, 14, SHOWN, ENABLED, DEFAULT_BUTTON},
        },
    };
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
    // Built at the first call, by one thread only as C++ guarantees, and kept to the end of the
    // program, so callers may hold the reference.
    static const DialogTemplate dialog = BuildMainDialog();
    return dialog;
}

const std::vector<ControlTemplate>& ServiceViewControls() {
    // Beside the UPS panel's "Update Firmware", right of "Update Protect Section".
    static const std::vector<ControlTemplate> controls{
        {ctl::IDC_VERIFY_VERSION, ControlKind::CheckBox, "Check Version", 371, 211, 62, 11, HIDDEN, DISABLED, PLAIN},
        // Right of the cycle's last check box, "FWV".
        {ctl::IDC_BATTERY_TEST, ControlKind::PushButton, "Battery Test", 351, 142, 78, 12, HIDDEN, DISABLED, PLAIN},
        // Right of "AUTO Send UPS Command:".
        {ctl::IDC_CYCLE_INTERVAL, ControlKind::SpinBox, "", 373, 81, 63, 13, HIDDEN, DISABLED, PLAIN},
    };
    return controls;
}

const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate dialog = BuildAboutDialog();
    return dialog;
}
