// Any tmp.bin, stepped through by each of the three transfers against a
// device that answers every frame once: no read past the image, never more
// frames than whole records hold, "would send a frame" true exactly when a
// data frame went out, and over HID an image of whole records ends well.
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "FuzzChecks.h"
#include "devsim/ScriptedHidLink.h"
#include "devsim/ScriptedSerialLink.h"
#include "protocol/CardTransfer.h"
#include "protocol/TransferRun.h"
#include "protocol/UpsHidTransfer.h"
#include "protocol/UpsSerialTransfer.h"

namespace {

struct Setting {
    int kind;  // 0 UPS over HID, 1 card, 2 UPS over RS232
    const char* model;
    int protect;
};

constexpr Setting SETTINGS[] = {{0, "TR3000", 0}, {0, "TQ1000", 0}, {0, "TR3000", 1}, {1, "TR-CARD", 0},
                                {2, "TR3000", 0}, {2, "TQ1000", 1}};
constexpr std::size_t SETTING_COUNT = sizeof SETTINGS / sizeof SETTINGS[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Setting& setting = SETTINGS[data[0] % SETTING_COUNT];
    const std::span<const unsigned char> image(data + 1, size - 1);
    DroppedEvents events;
    StopFlag abort;
    std::atomic<int> cancel{0};
    std::atomic<int> protect{setting.protect};
    const TransferControl control{abort, cancel, protect};

    devsim::ScriptedHidLink hid;
    devsim::ScriptedSerialLink serial;
    serial.EchoFrames();
    std::unique_ptr<TransferEngine> engine;
    if (setting.kind == 0) {
        engine = std::make_unique<UpsHidTransfer>(hid, events, control, setting.model);
    } else if (setting.kind == 1) {
        engine = std::make_unique<CardTransfer>(hid, events, control, std::chrono::milliseconds(0));
    } else {
        engine = std::make_unique<UpsSerialTransfer>(serial, events, control, 1);
    }
    const auto recordSize = static_cast<std::size_t>(engine->Profile().RecordSize());
    const std::size_t records = image.size() / recordSize;
    const auto framesPerRecord = static_cast<std::size_t>(engine->Profile().FramesPerRecord());
    // Every HID frame is answered with a CR, once.
    hid.AcknowledgeWrites();
    const bool wouldSend = TransferRun::SendsAnyFrame(*engine, image);
    TransferRun run(*engine, events, control, [](int percent) { Check(percent >= 0 && percent <= 100); });
    const bool succeeded = run.Run(image);

    // The HID end frame is one more report; the serial one is 7 bytes.
    const std::size_t dataFrames = setting.kind == 2 ? serial.Written().size() / 132
                                                     : hid.Written().size() - (succeeded ? 1 : 0);
    Check(dataFrames <= records * framesPerRecord);
    // A partial record can only stand last, after every whole one was handled.
    Check(wouldSend == (dataFrames > 0));
    // A device in step ends every image that holds only whole records.
    Check(succeeded || setting.kind == 2 || image.size() % recordSize != 0);
    return 0;
}
