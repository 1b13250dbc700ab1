#pragma once

#include <memory>
#include <string>

#include "base/Event.h"
#include "dialog/TransferPanel.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

class DeviceSession;

// One row for each update: what tells it apart before and around its
// transfer (the readiness question and its texts, the buttons its check
// turns off, the panel it drives) and the engine of its transfer.
struct UpdateStart {
    using MakeEngine = std::unique_ptr<TransferEngine> (*)(DeviceSession& session, EventSink& events,
                                                           TransferControl control, const std::string& model);

    const char* command;  // the HID readiness question; none over RS232
    const char* readyLine;
    int updateButton;
    int selectButton;
    const char* notReadyLine;
    const char* notReadyBox;
    bool overSerial;
    // The version check is the UPS's: FWV and V are its console commands.
    bool checksVersion;
    // The card's own words for tmp.bin ("Map USB bin file OK").
    bool card;
    const TransferPanel& panel;
    MakeEngine makeEngine;

    static const UpdateStart& UpsHid();
    static const UpdateStart& Card();
    static const UpdateStart& UpsSerial();
};
