#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "devsim/ScriptedHidLink.h"
#include "base/StopFlag.h"
#include "protocol/CardTransfer.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/TransferRun.h"
#include "protocol/UpsHidTransfer.h"

namespace {

using devsim::ScriptedHidLink;

class Collected : public EventSink {
public:
    void Post(Event event) override { events.push_back(std::move(event)); }
    std::vector<std::string> Lines(Event::Kind kind = Event::Kind::Line) const {
        std::vector<std::string> texts;
        for (const Event& event : events) {
            if (event.kind == kind) {
                texts.push_back(event.text);
            }
        }
        return texts;
    }
    std::vector<Event> events;
};

std::vector<unsigned char> Record(unsigned address) {
    std::vector<unsigned char> record{20, static_cast<unsigned char>(address >> 8),
                                      static_cast<unsigned char>(address & 0xFF), 16};
    for (unsigned char i = 0; i < 16; ++i) {
        record.push_back(i);
    }
    return record;
}

struct Fixture {
    Collected events;
    StopFlag abort;
    std::atomic<int> cancel{0};
    std::atomic<int> protect{0};
    ScriptedHidLink link;
    std::vector<int> percents;

    TransferControl Control() { return TransferControl{abort, cancel, protect}; }
    bool Run(TransferEngine& engine, const std::vector<unsigned char>& image) {
        TransferRun run(engine, events, Control(), [this](int percent) { percents.push_back(percent); });
        return run.Run(image);
    }
};

TEST(TransferRunTest, AnEndFrameThatIsNotWrittenIsAFailureWithItsReason) {
    Fixture f;
    f.link.Answer("\r");
    f.link.Answer("\r");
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
    f.link.Answer(std::nullopt);
    CardTransfer engine(f.link, f.events, f.Control());
    std::vector<unsigned char> record{36, 0x80, 0x00, 32};
    record.resize(36, 0xAB);
    EXPECT_FALSE(f.Run(engine, record));
    EXPECT_EQ(f.events.Lines(Event::Kind::Detail).back(), "frame 1 at 0x8000: no answer: no answer in time");
}

TEST(TransferRunTest, PlanningSendsNothingAndKnowsWhetherAFrameWouldGo) {
    Fixture f;
    UpsHidTransfer tq(f.link, f.events, f.Control(), "TQ1000");
    std::vector<unsigned char> image = Record(0xFB00);
    const std::vector<unsigned char> low = Record(0x8000);
    image.insert(image.end(), low.begin(), low.end());
    EXPECT_FALSE(TransferRun::SendsAnyFrame(tq, image));  // it stops at its first record
    f.protect = 1;
    EXPECT_TRUE(TransferRun::SendsAnyFrame(tq, image));
    EXPECT_TRUE(f.link.Written().empty());
    EXPECT_FALSE(TransferRun::SendsAnyFrame(tq, std::vector<unsigned char>(19, 0)));  // no whole record
}

TEST(HidReplyAssemblerTest, GathersUpToTheCrAndStopsAtItsBound) {
    ScriptedHidLink link;
    link.Answer("(230.0 2");
    link.Answer("30.0\rXYZ");
    HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.text, "(230.0 230.0\r");

    for (std::size_t i = 0; i <= HidReplyAssembler::REPLY_BOUND / 8; ++i) {
        link.Answer("ABCDEFGH");
    }
    reply = HidReplyAssembler::Gather(link);
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(reply.fault.kind, LinkFault::Kind::Overflow);

    // Reports that begin with a zero byte add no text, yet count.
    for (std::size_t i = 0; i <= HidReplyAssembler::REPLY_BOUND / 8; ++i) {
        link.Answer(std::string("\0ABCDEFG", 8));
    }
    link.Answer("too late\r");
    reply = HidReplyAssembler::Gather(link);
    EXPECT_EQ(reply.fault.kind, LinkFault::Kind::Overflow);
}

}  // namespace
