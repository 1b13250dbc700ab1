#pragma once

#include <utility>
#include <vector>

#include "dialog/ControlIds.h"

// The controls one transfer drives: its panel's progress bar and percent
// field, and the enable calls of its start and end, in the order made.
struct TransferPanel {
    int progressBar;
    int percentField;
    std::vector<std::pair<int, bool>> startStates;
    std::vector<std::pair<int, bool>> endStates;
};

namespace transfer_panels {

using namespace ctl;

inline const TransferPanel& UpsHid() {
    static const TransferPanel panel{
        IDC_UPS_PROGRESS,
        IDC_UPS_PERCENT,
        {{IDC_SEND_COMMAND, false}, {IDC_CLOSE_DEVICE, false}, {IDC_BEGIN_AUTO_SEND, false},
         {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, false}, {IDC_USB_UPDATE, false},
         {IDC_USB_SELECT_FILE, false}, {IDC_CANCEL_UPDATE, true}},
        {{IDC_SEND_COMMAND, true}, {IDC_CLOSE_DEVICE, true}, {IDC_BEGIN_AUTO_SEND, true},
         {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, true}, {IDC_UPS_UPDATE, false},
         {IDC_USB_UPDATE, false}, {IDC_USB_SELECT_FILE, true}, {IDC_CANCEL_UPDATE, false}}};
    return panel;
}

inline const TransferPanel& Card() {
    static const TransferPanel panel{
        IDC_USB_PROGRESS,
        IDC_USB_PERCENT,
        {{IDC_SEND_COMMAND, false}, {IDC_CLOSE_DEVICE, false}, {IDC_BEGIN_AUTO_SEND, false},
         {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, false}, {IDC_UPS_UPDATE, false},
         {IDC_CANCEL_UPDATE, false}},
        {{IDC_SEND_COMMAND, true}, {IDC_CLOSE_DEVICE, true}, {IDC_BEGIN_AUTO_SEND, true},
         {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, true}, {IDC_UPS_UPDATE, false},
         {IDC_USB_UPDATE, false}, {IDC_USB_SELECT_FILE, true}, {IDC_CANCEL_UPDATE, false}}};
    return panel;
}

// As over HID, but the USB panel's "Select Firmware File" stays off at the end.
inline const TransferPanel& UpsSerial() {
    static const TransferPanel panel = [] {
        TransferPanel serial = UpsHid();
        for (auto& [id, enable] : serial.endStates) {
            if (id == IDC_USB_SELECT_FILE) {
                enable = false;
            }
        }
        return serial;
    }();
    return panel;
}

}  // namespace transfer_panels
