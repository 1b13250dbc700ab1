#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NamedCases.h"
#include "devsim/ScriptedHidLink.h"
#include "base/StopFlag.h"
#include "link/CHidDevice.h"
#include "protocol/CardTransfer.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/TransferRun.h"
#include "protocol/UpsHidTransfer.h"

namespace {

using named_cases::PrintTo;

using devsim::ScriptedHidLink;

class Collected : public EventSink {
public:
    void Post(Event event) override { events.push_back(std::move(event)); }
    std::vector<std::string> Lines(Event::Kind kind = Event::Kind::Line) const {
        std::vector<std::string> texts;
        for (const Event& event : events) {
            if (event.Type() == kind) {
                texts.push_back(event.Text());
            }
        }
        return texts;
    }
    std::vector<Event> events;
};

// Builds one UPS record of 20 bytes: its whole length, the address with the high byte first, the
// data count 16, then the data. Address 0x12F0 gives 20, 0x12, 0xF0, 16. Such a record goes out as
// two frames of 8 data bytes, at 0x12F0 and 0x12F8.
std::vector<unsigned char> Record(unsigned address) {
    std::vector<unsigned char> record{20, static_cast<unsigned char>(address >> 8),
                                      static_cast<unsigned char>(address & 0xFF), 16};
    for (unsigned char i = 0; i < 16; ++i) {
        record.push_back(i);
    }
    return record;
}

// Owns what an engine and a run refer to, so it must be declared before them and outlive them.
// Both get their controls from the same flags, and a flag changed after the engine was built still
// takes effect.
struct Fixture {
    Collected events;
    StopFlag abort;
    std::atomic<int> cancel{0};
    std::atomic<int> protect{0};
    ScriptedHidLink link;
    std::vector<int> percents;

    TransferControl Control() { return TransferControl{abort, cancel, protect}; }
    // The run lives only for this call; a test that reads its counters afterwards has to build its
    // own TransferRun.
    bool Run(TransferEngine& engine, const std::vector<unsigned char>& image) {
        TransferRun run(engine, events, Control(), [this](int percent) { percents.push_back(percent); });
        return run.Run(image);
    }
};

TEST(TransferRunTest, AnEndFrameThatIsNotWrittenIsAFailureWithItsReason) {
    Fixture f;
    f.link.Answer("\r");
    f.link.Answer("\r");
    // Writes count from 1: the single record takes writes 1 and 2, each answered with a CR, so the
    // third is the end frame.
    f.link.FailWrite(3);  // the end frame
    UpsHidTransfer engine(f.link, f.events, f.Control(), "TR3000");
    EXPECT_FALSE(f.Run(engine, Record(0x8000)));
    EXPECT_EQ(f.events.Lines().back(), "Send EOF Command ERROR!");
    EXPECT_EQ(f.events.Lines(Event::Kind::Detail).back(),
              "the end frame was not written: the output report was not written: the device went away "
              "(Input/output error)");
}

TEST(TransferRunTest, AStoppedFrameNamesItsNumberAndAddress) {
    Fixture f;
    f.link.Answer("\r");
    f.link.Answer("\r");
    f.link.Answer("\r");
    // Frames 1 and 2 carry the record at 0x8000, frames 3 and 4 the one at 0x12F0. This fourth
    // answer therefore refuses the second half of the second record, at 0x12F8.
    f.link.Answer(std::string("\x15", 1));
    UpsHidTransfer engine(f.link, f.events, f.Control(), "TR3000");
    std::vector<unsigned char> image = Record(0x8000);
    const std::vector<unsigned char> second = Record(0x12F0);
    image.insert(image.end(), second.begin(), second.end());
    EXPECT_FALSE(f.Run(engine, image));
    EXPECT_EQ(f.events.Lines().back(), "Send the UPS firmware data error");
    EXPECT_EQ(f.events.Lines(Event::Kind::Detail).back(), "frame 4 at 0x12F8: the device answered 0x15 instead of a CR");
    EXPECT_EQ(f.link.Written().size(), 4U);  // no end frame after a failure
}

TEST(TransferRunTest, ASilentCardNamesTheFrameItStoppedAt) {
    Fixture f;
    // An answer without a value stands for a read that times out.
    f.link.Answer(std::nullopt);
    CardTransfer engine(f.link, f.events, f.Control());
    // A card record is 36 bytes: four of header and 32 of data, which the resize below fills in.
    std::vector<unsigned char> record{36, 0x80, 0x00, 32};
    record.resize(36, 0xAB);
    EXPECT_FALSE(f.Run(engine, record));
    EXPECT_EQ(f.events.Lines(Event::Kind::Detail).back(), "frame 1 at 0x8000: no answer in time");
}

// Frames are counted for the records sent: a skipped record makes none, and
// a cancel before the first record leaves none sent of those planned.
TEST(TransferRunTest, CountsTheFramesOfTheRecordsSentAndTellsACancel) {
    std::vector<unsigned char> image;
    for (const unsigned address : {0x8000U, 0xFA00U, 0x8010U}) {  // 0xFA00 is protected on a TR model
        const std::vector<unsigned char> record = Record(address);
        image.insert(image.end(), record.begin(), record.end());
    }
    {
        Fixture f;
        // Two of the three records are sent, two frames each, so four answers are enough; the end
        // frame takes none.
        for (int i = 0; i < 4; ++i) {
            f.link.Answer("\r");
        }
        UpsHidTransfer engine(f.link, f.events, f.Control(), "TR3000");
        TransferRun run(engine, f.events, f.Control(), [](int) {});
        EXPECT_TRUE(run.Run(image));
        EXPECT_EQ(run.FramesToSend(), 4U);
        EXPECT_EQ(run.FramesSent(), 4U);
        EXPECT_FALSE(run.Cancelled());
    }
    Fixture f;
    f.cancel = 1;
    UpsHidTransfer engine(f.link, f.events, f.Control(), "TR3000");
    TransferRun run(engine, f.events, f.Control(), [](int) {});
    EXPECT_FALSE(run.Run(image));
    EXPECT_TRUE(run.Cancelled());
    EXPECT_EQ(run.FramesSent(), 0U);
    // The plan is counted even though the cancel was set before the run began, and the skipped
    // record is not in it.
    EXPECT_EQ(run.FramesToSend(), 4U);
}

// A device that answers a frame twice and refuses the last: its refusal is
// found, whether the stray answer waits before the next frame goes out or is
// read in place of that frame's own answer and shifts every answer after it.
struct OutOfStepCase {
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    bool card;
    std::vector<std::optional<std::string>> answers;  // in order; a "waiting" one is marked by a leading '~'
    // Reports written before the transfer stops, out of the four data frames that either kind of
    // image makes.
    std::size_t framesWritten;
    std::string line;
    std::string detail;
};

class OutOfStepTest : public ::testing::TestWithParam<OutOfStepCase> {};

TEST_P(OutOfStepTest, AnAnswerThatBelongsToNoFrameFailsTheTransfer) {
    const OutOfStepCase& c = GetParam();
    Fixture f;
    for (const std::optional<std::string>& answer : c.answers) {
        // The value is tested first, so a timeout entry goes to Answer untouched. The mark is cut
        // off before the text reaches the link: "~E\r" waits there as "E\r".
        if (answer && answer->starts_with('~')) {
            f.link.Waiting(answer->substr(1));
        } else {
            f.link.Answer(answer);
        }
    }
    std::unique_ptr<TransferEngine> engine;
    std::vector<unsigned char> image;
    if (c.card) {
        engine = std::make_unique<CardTransfer>(f.link, f.events, f.Control(), std::chrono::milliseconds(0));
        image = {36, 0x80, 0x00, 32};
        image.resize(36, 0xAB);
    } else {
        engine = std::make_unique<UpsHidTransfer>(f.link, f.events, f.Control(), "TR3000");
        image = Record(0x8000);
        const std::vector<unsigned char> second = Record(0x8010);
        image.insert(image.end(), second.begin(), second.end());
    }
    EXPECT_FALSE(f.Run(*engine, image));
    EXPECT_EQ(f.link.Written().size(), c.framesWritten);  // never the end frame
    const std::vector<std::string> lines = f.events.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "UPS firmware update successful!") == lines.end());
    const std::vector<std::string> details = f.events.Lines(Event::Kind::Detail);
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.back(), c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfStepTest,
    ::testing::Values(
        OutOfStepCase{"StrayAnswerWaitsBeforeTheNextFrame", false, {"\r", "~\r", "E\r"}, 1, "Send the UPS firmware data error",
                      "frame 2 at 0x8008 was not sent: the device is out of step: before it, the device sent \"\\r\", "
                      "which answers no frame"},
        OutOfStepCase{"StrayAnswerTakenForTheLastFramesOwn", false, {"\r", "\r", "\r", "\r", "E\r"}, 4,
                      "Send the UPS firmware data error",
                      "the device is out of step: after the last frame (frame 4 at 0x8018) it sent \"E\\r\", which "
                      "answers no frame; the end frame was not sent"},
        OutOfStepCase{"RefusalWaitsBeforeARecordsFirstFrame", false, {"\r", "\r", "~E\r"}, 2, "Send the UPS firmware data Err",
                      "frame 3 at 0x8010 was not sent: the device is out of step: before it, the device sent \"E\\r\", "
                      "which answers no frame"},
        OutOfStepCase{"CardStrayAnswer", true, {"\r", "\r", "~\r"}, 2, "Send the USB firmware data error",
                      "frame 3 at 0x8010 was not sent: the device is out of step: before it, the device sent \"\\r\", "
                      "which answers no frame"},
        OutOfStepCase{"CardLastAnswerDoubled", true, {"\r", "\r", "\r", "\r", "\r"}, 4, "Send the USB firmware data error",
                      "the device is out of step: after the last frame (frame 4 at 0x8018) it sent \"\\r\", which "
                      "answers no frame; the end frame was not sent"}),
    named_cases::ByName());

// A device that takes PACE to answer each frame and answers the first one
// twice, the second time as late as any answer: that answer is taken for the
// second frame's, each later answer for the frame after its own, and the
// last frame's own comes a pace after the frames. Nothing ever waits before
// a frame goes out.
class LateDevice : public HidLink {
public:
    static constexpr std::chrono::milliseconds PACE{40};

    bool IsOpen() const override { return true; }
    bool WriteReport(const unsigned char*, int) override {
        m_answersDue += ++m_written == 1 ? 2 : 1;
        return true;
    }
    bool ReadReport(std::span<unsigned char> dest) override { return ReadReportWithin(dest, CHidDevice::HID_REPORT_WAIT); }
    bool ReadWaitingReport(std::span<unsigned char>) override { return false; }
    bool ReadReportWithin(std::span<unsigned char> dest, std::chrono::milliseconds wait) override {
        if (m_answersDue == 0 || wait < PACE) {
            std::this_thread::sleep_for(m_answersDue == 0 ? wait : std::min(wait, PACE));
            return false;
        }
        std::this_thread::sleep_for(PACE);  // the device's own time
        --m_answersDue;
        dest[0] = '\r';
        return true;
    }
    void DiscardInput() override {}
    LinkFault LastFault() const override { return {LinkFault::Kind::TimedOut, 0}; }
    void Interrupt() override {}
    int InputReportByteLength() const override { return 9; }
    int OutputReportByteLength() const override { return 36; }

    int Written() const { return m_written; }

private:
    int m_written = 0;
    int m_answersDue = 0;
};

// The wait before the end frame follows the device's pace: a device slower
// than any fixed floor is still waited for long enough to show that its
// last answer was not its own.
TEST(TransferRunTest, ALastAnswerLeftOverAtTheDevicesOwnPaceFailsTheTransfer) {
    Fixture f;
    LateDevice device;
    UpsHidTransfer engine(device, f.events, f.Control(), "TR3000");
    std::vector<unsigned char> image = Record(0x8000);
    const std::vector<unsigned char> second = Record(0x8010);
    image.insert(image.end(), second.begin(), second.end());
    EXPECT_FALSE(f.Run(engine, image));
    EXPECT_EQ(device.Written(), 4);  // never the end frame
    EXPECT_EQ(f.events.Lines(Event::Kind::Detail).back(),
              "the device is out of step: after the last frame (frame 4 at 0x8018) it sent \"\\r\", which answers no "
              "frame; the end frame was not sent");
}

TEST(TransferRunTest, PlanningSendsNothingAndKnowsWhetherAFrameWouldGo) {
    Fixture f;
    UpsHidTransfer tq(f.link, f.events, f.Control(), "TQ1000");
    std::vector<unsigned char> image = Record(0xFB00);
    const std::vector<unsigned char> low = Record(0x8000);
    image.insert(image.end(), low.begin(), low.end());
    EXPECT_FALSE(TransferRun::SendsAnyFrame(tq, image));  // it stops at its first record
    // The same engine plans again with the flag set: the record at 0xFB00 no longer ends the plan,
    // so a frame would go.
    f.protect = 1;
    EXPECT_TRUE(TransferRun::SendsAnyFrame(tq, image));
    EXPECT_TRUE(f.link.Written().empty());
    EXPECT_FALSE(TransferRun::SendsAnyFrame(tq, std::vector<unsigned char>(19, 0)));  // no whole record
}

TEST(HidReplyAssemblerTest, GathersUpToTheCrAndStopsAtItsBound) {
    ScriptedHidLink link;
    link.Answer("(230.0 2");
    // The CR falls inside the second report; the XYZ behind it is not part of the reply.
    link.Answer("30.0\rXYZ");
    HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.text, "(230.0 230.0\r");

    // The loop includes its upper limit, so the 8-byte reports without a CR add up to more than
    // the bound.
    for (std::size_t i = 0; i <= HidReplyAssembler::REPLY_BOUND / 8; ++i) {
        link.Answer("ABCDEFGH");
    }
    reply = HidReplyAssembler::Gather(link);
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(reply.fault.kind, LinkFault::Kind::Overflow);

    // Reports of zero fill add no text, yet count.
    for (std::size_t i = 0; i <= HidReplyAssembler::REPLY_BOUND / 8; ++i) {
        // The length is given because a string made from the bare literal would end at the leading
        // NUL and be empty.
        link.Answer(std::string("\0ABCDEFG", 8));
    }
    // A CR that comes after the bound must not turn the overflow into a complete reply.
    link.Answer("too late\r");
    reply = HidReplyAssembler::Gather(link);
    EXPECT_EQ(reply.fault.kind, LinkFault::Kind::Overflow);
}

// A NUL within a reply is kept and shown; only the zero fill behind the
// last byte of a report without the CR is not part of it.
TEST(HidReplyAssemblerTest, ANulIsShownAndCutsNothing) {
    ScriptedHidLink link;
    // The NUL between B and C is kept, while the three at the end are fill and dropped.
    link.Answer(std::string("AB\0CD\0\0\0", 8));
    // The leading NUL is kept because more bytes follow it; the NUL and Z after the CR are left
    // out.
    link.Answer(std::string("\0E\r\0Z", 5));
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.bytes, std::string("AB\0CD\0E\r", 8));
    // The text writes each kept NUL as \x00 but leaves the CR as it is, while bytes holds the raw
    // eight.
    EXPECT_EQ(reply.text, "AB\\x00CD\\x00E\r");
}

}  // namespace
