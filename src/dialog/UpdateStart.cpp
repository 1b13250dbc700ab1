/*
 * Keeps one constant row for each kind of update: UPS over HID, card over HID and UPS over RS232.
 * Each row is built on the first call and shared by later ones, so its reference stays good. Its
 * last entry makes the transfer's engine, which the caller then owns.
 */
#include "dialog/UpdateStart.h"

#include "dialog/DeviceSession.h"
#include "protocol/CardTransfer.h"
#include "protocol/UpsHidTransfer.h"
#include "protocol/UpsSerialTransfer.h"

const UpdateStart& UpdateStart::UpsHid() {
    // Values follow the struct's field order; swapping two of the adjacent flags would still
    // compile.
    static const UpdateStart row{
        "DFU\r", "UPS ready for firmware update", ctl::IDC_UPS_UPDATE, ctl::IDC_UPS_SELECT_FILE,
        "UPS no ready for firmware update", "Firmware update check ready error", false, true, false,
        transfer_panels::UpsHid(),
        [](DeviceSession& session, EventSink& events, TransferControl control,
           const std::string& model) -> std::unique_ptr<TransferEngine> {
            return std::make_unique<UpsHidTransfer>(session.Hid(), events, control, model);
        }};
    return row;
}

const UpdateStart& UpdateStart::Card() {
    // Runs over HID like the first row, but without the version check, whose commands belong to
    // the UPS.
    static const UpdateStart row{
        "UDFU\r", "USB ready for firmware update", ctl::IDC_USB_UPDATE, ctl::IDC_USB_SELECT_FILE,
        "USB no ready for firmware update", "USB Firmware update check ready error", false, false, true,
        transfer_panels::Card(),
        [](DeviceSession& session, EventSink& events, TransferControl control,
           const std::string&) -> std::unique_ptr<TransferEngine> {
            // The model goes unused, yet the parameter must stay for the lambda to convert to
            // MakeEngine.
            return std::make_unique<CardTransfer>(session.Hid(), events, control);
        }};
    return row;
}

const UpdateStart& UpdateStart::UpsSerial() {
    static const UpdateStart row{
        "", "UPS ready for firmware update", ctl::IDC_UPS_UPDATE, ctl::IDC_UPS_SELECT_FILE,
        "UPS no ready for firmware update", "Firmware update check ready error", true, true, false,
        transfer_panels::UpsSerial(),
        [](DeviceSession& session, EventSink& events, TransferControl control,
           const std::string&) -> std::unique_ptr<TransferEngine> {
            return std::make_unique<UpsSerialTransfer>(session.Serial(), events, control, session.ComPort());
        }};
    return row;
}
