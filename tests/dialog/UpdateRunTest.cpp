// The firmware update as an operation of its own: a session, a log, the
// job's controls and a request, without the dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NamedCases.h"
#include "SessionBench.h"
#include "TransferPlayer.h"
#include "base/Crc32.h"
#include "base/ControlIds.h"
#include "dialog/UpdateRun.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferCatalog.h"

using namespace transfer_player;

namespace {

using named_cases::PrintTo;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What a transfer shares with the window, as its job holds it.
struct Controls {
    StopFlag abort;
    std::atomic<int> cancel{0};
    std::atomic<int> protect{0};
    TransferControl Get() { return {abort, cancel, protect}; }
};

// Every result the run kept while it went on.
struct Kept {
    std::mutex mutex;
    std::vector<TransferResult> results;
    UpdateRun::Keep Keeper() {
        return [this](const TransferResult& result) {
            std::lock_guard lock(mutex);
            results.push_back(result);
        };
    }
};

TEST(UpdateRunTest, AHidUpdateRunsFromTheReadinessCheckToItsBox) {
    HidBench bench;
    const std::string image = Text(Image({Record(0x8000, Counting(0, 16)), Record(0x8010, Counting(16, 16))}));
    bench.WriteImage(image);
    Controls controls;
    Kept kept;
    TransferResult result;
    std::thread worker([&] {
        UpdateRun run(bench.session, bench.events, bench.view, controls.Get(), kept.Keeper());
        result = run.Run({&TransferProfiles::UpsHid(), &TransferCatalog::BuiltIn(), "TR3000", false, {},
                          PreparedImage{image.size(), Crc32::Of(image)}});
    });
    ASSERT_EQ(AnswerHidReadiness(*bench.device, {"FLH\r"})[1], 'D');
    std::vector<Bytes> frames = PlayHid(*bench.device, Acknowledge);
    worker.join();

    ASSERT_EQ(frames.size(), 5U);  // two frames a record, then the end frame
    frames.pop_back();
    std::string sent;
    for (const Bytes& frame : frames) {
        sent += Text(frame);
    }
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.outcome, Outcome::Succeeded);
    EXPECT_EQ(result.framesSent, 4U);
    EXPECT_EQ(result.sentCrc32, Crc32::Of(sent));
    EXPECT_EQ(result.closingLine, "UPS firmware update successful!");
    ASSERT_EQ(bench.view.Boxes().size(), 1U);
    EXPECT_EQ(bench.view.Boxes()[0].text, "Firmware Update Successful");
    EXPECT_EQ(bench.view.ProgressPositions(ctl::IDC_UPS_PROGRESS), (std::vector<int>{0, 50, 100, 0}));
    // Kept before its box: a front end reads the success while the box waits.
    ASSERT_FALSE(kept.results.empty());
    EXPECT_TRUE(kept.results.back().succeeded);
}

struct RefusedCase {
    const char* name;
    const TransferProfile& transfer;
    std::optional<std::string> prepared;  // what the preparation wrote
    std::string line;
};

class UpdateRunRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

// What could not end in a true success is refused before the device is asked.
TEST_P(UpdateRunRefusalTest, RefusesBeforeTheDeviceIsAsked) {
    const RefusedCase& c = GetParam();
    HidBench bench;
    bench.WriteImage(Text(Image({Record(0xFB00, Counting(0, 16))})));
    Controls controls;
    const TransferResult result = UpdateRun(bench.session, bench.events, bench.view, controls.Get())
                                      .Run({&c.transfer, &TransferCatalog::BuiltIn(), "TQ1000", false, {},
                                            c.prepared ? std::optional(PreparedImage{c.prepared->size(),
                                                                                     Crc32::Of(*c.prepared)})
                                                       : std::nullopt});
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, c.line);
    EXPECT_EQ(bench.view.Log().back(), c.line);
    EXPECT_TRUE(bench.device->Pending().empty());
    EXPECT_TRUE(bench.view.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UpdateRunRefusalTest,
    ::testing::Values(RefusedCase{"ChangedSincePrepared", TransferProfiles::UpsHid(), std::string("other bytes"),
                                  "tmp.bin changed since it was prepared; nothing was sent"},
                      RefusedCase{"NothingToSend", TransferProfiles::UpsHid(), std::nullopt,
                                  "The image holds no record that this update would send; nothing was sent"}),
    named_cases::ByName());

// The RS232 transfer reads its answers at 9600 baud; its last step gives the
// port back at the console's 2400, without the dialog asking for it.
TEST(UpdateRunSerialTest, TheTransfersLastStepPutsTheConsolesRateBack) {
    SerialBench bench;
    bench.WriteImage(Text(Image({Record(0x8000, Counting(1, 128))})));
    Controls controls;
    TransferResult result;
    std::thread worker([&] {
        result = UpdateRun(bench.session, bench.events, bench.view, controls.Get())
                     .Run({&TransferProfiles::UpsSerial(), &TransferCatalog::BuiltIn(), "TR3000", false, {}, std::nullopt});
    });
    ASSERT_EQ(AnswerSerialReadiness(bench.pty, "FLH"), "ICP\r");
    const std::vector<std::string> frames = PlaySerial(bench.pty, [&bench](int, const std::string& data) {
        EXPECT_EQ(bench.LineSpeed(), 9600);
        return std::optional<std::string>(data);
    });
    worker.join();
    EXPECT_EQ(frames.size(), 2U);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(bench.LineSpeed(), 2400);
}

}  // namespace
