#pragma once

// Control ids of the main dialog. The numbers are those of the dialog
// template that the window, the command line and the tests share.
namespace ctl {

inline constexpr int IDC_OPEN_DEVICE = 1002;
inline constexpr int IDC_LOG_LIST = 1005;
inline constexpr int IDC_LOG_LABEL = 1006;
inline constexpr int IDC_CLEAR_LOG = 1007;
inline constexpr int IDC_COMM_GROUP = 1008;
inline constexpr int IDC_COMMAND_EDIT = 1009;
inline constexpr int IDC_SEND_COMMAND = 1010;
inline constexpr int IDC_COMMAND_LABEL = 1011;
inline constexpr int IDC_AUTO_LABEL = 1012;
inline constexpr int IDC_CHK_Q1 = 1013;
inline constexpr int IDC_CHK_LF = 1014;
inline constexpr int IDC_CHK_BL = 1015;
inline constexpr int IDC_CHK_V = 1016;
inline constexpr int IDC_CHK_V2 = 1017;
inline constexpr int IDC_CHK_V3 = 1018;
inline constexpr int IDC_CHK_BTUN = 1019;
inline constexpr int IDC_CHK_SI = 1021;
inline constexpr int IDC_CHK_BRR = 1022;
inline constexpr int IDC_BEGIN_AUTO_SEND = 1024;
inline constexpr int IDC_STOP_AUTO_SEND = 1025;
inline constexpr int IDC_UPS_GROUP = 1026;
inline constexpr int IDC_UPS_SELECT_FILE = 1028;
inline constexpr int IDC_UPS_PROGRESS = 1029;
inline constexpr int IDC_USB_PROGRESS = 1030;
inline constexpr int IDC_ADD_CR = 1033;
inline constexpr int IDC_UPS_PERCENT = 1034;
inline constexpr int IDC_UPS_UPDATE = 1036;
inline constexpr int IDC_CLOSE_DEVICE = 1037;
inline constexpr int IDC_PROTECT_SECTION = 1038;
inline constexpr int IDC_CANCEL_UPDATE = 1039;
inline constexpr int IDC_CHK_UAS = 1040;
inline constexpr int IDC_CHK_CF = 1041;
inline constexpr int IDC_CHK_CF2 = 1042;
inline constexpr int IDC_CHK_FWV = 1043;
inline constexpr int IDC_DEVICE_COMBO = 1050;
inline constexpr int IDC_USB_GROUP = 1051;
inline constexpr int IDC_USB_UPDATE = 1052;
inline constexpr int IDC_USB_SELECT_FILE = 1053;
inline constexpr int IDC_USB_PERCENT = 1054;
inline constexpr int IDC_USB_PROGRESS_LABEL = 1055;
inline constexpr int IDC_UPS_PROGRESS_LABEL = 1056;

// The service view's own control, beside the UPS panel's "Update Firmware":
// the check of the firmware version around an update.
inline constexpr int IDC_VERIFY_VERSION = 1060;
// Beside the cycle's commands: the UPS's own battery test, followed through Q1.
inline constexpr int IDC_BATTERY_TEST = 1061;
// Right of "AUTO Send UPS Command:": the seconds from one round of the cycle
// to the next (0: one round after the other).
inline constexpr int IDC_CYCLE_INTERVAL = 1062;

}  // namespace ctl
