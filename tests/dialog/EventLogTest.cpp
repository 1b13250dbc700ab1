#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "dialog/EventLog.h"

namespace {

class Collector : public EventSubscriber {
public:
    void Deliver(const Event& event) override { events.push_back(event); }
    std::vector<Event> events;
};

TEST(EventLogTest, StampsAndDeliversInOrderToEverySubscriber) {
    EventLog log;
    Collector first;
    Collector second;
    const EventLog::Subscription a = log.Subscribe(first);
    EventLog::Subscription b = log.Subscribe(second);
    log.Line("one");
    log.Post(Event::State(1010, false));
    b.Reset();
    log.Detail("why");

    ASSERT_EQ(first.events.size(), 3U);
    EXPECT_EQ(second.events.size(), 2U);
    EXPECT_EQ(first.events[0].text, "one");
    EXPECT_EQ(first.events[1].kind, Event::Kind::State);
    EXPECT_EQ(first.events[2].kind, Event::Kind::Detail);
    EXPECT_LT(first.events[0].sequence, first.events[1].sequence);
    EXPECT_LE(first.events[0].monotonicTime, first.events[2].monotonicTime);
    EXPECT_NE(first.events[0].wallTime.time_since_epoch().count(), 0);
}

TEST(EventLogTest, KeepsTheNewestEntriesUpToItsLimit) {
    EventLog log(3);
    for (int i = 0; i < 5; ++i) {
        log.Line(std::to_string(i));
    }
    const std::vector<Event> kept = log.Entries();
    ASSERT_EQ(kept.size(), 3U);
    EXPECT_EQ(kept.front().text, "2");
    EXPECT_EQ(kept.back().text, "4");
    EXPECT_EQ(log.Dropped(), 2U);
}

// A long cycle posts states, progress and exchanges by the hundred
// thousand: the log keeps only what a saved log holds, and a front end that
// reads nothing back keeps nothing, while every subscriber still sees all.
TEST(EventLogTest, KeepsWhatASavedLogHoldsAndNothingWithoutALimit) {
    EventLog log;
    Collector seen;
    const EventLog::Subscription subscription = log.Subscribe(seen);
    log.Line("Q1");
    log.Post(Event::State(1010, true));
    log.Post(Event::Progress(1029, 1034, 50, "50 %"));
    log.Post(Event::Status("Q1", true, "(230.0\r", {{"input.voltage", "230.0"}}, ""));
    log.Post(Event::Result({"send", Outcome::Succeeded, ""}));
    log.Detail("why");
    log.Post(Event::Box("text", "caption"));
    std::vector<Event::Kind> kinds;
    for (const Event& event : log.Entries()) {
        kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::Kind::Line, Event::Kind::Detail, Event::Kind::Box}));
    EXPECT_EQ(log.Entries()[2].caption, "caption");

    log.SetLimit(0);
    EXPECT_TRUE(log.Entries().empty());
    log.Line("(230.0\r");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(seen.events.size(), 8U);
    EXPECT_EQ(seen.events.back().text, "(230.0\r");
}

TEST(EventLogTest, PostingFromManyThreadsKeepsOneOrderForAll) {
    EventLog log;
    Collector seen;
    const EventLog::Subscription subscription = log.Subscribe(seen);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&log] {
            for (int i = 0; i < 500; ++i) {
                log.Line("x");
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    const std::vector<Event> kept = log.Entries();
    ASSERT_EQ(seen.events.size(), 2000U);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(seen.events[i].sequence, kept[i].sequence);
        EXPECT_EQ(kept[i].sequence, i + 1);
    }
}

TEST(EventLogTest, SavedLogHasOneTimedLinePerShownEntry) {
    EventLog log;
    log.Line("(230.0 229.0\r");
    log.Detail("permission denied");
    log.Post(Event::Box("Firmware Update Failure", "Brevantolemory"));
    log.Post(Event::State(1010, true));
    log.Post(Event::Progress(1029, 1034, 50, "50 %"));
    TempDir dir;
    ASSERT_TRUE(log.WriteTo(dir.Path() / "saved.log"));
    const std::string saved = ReadFileBytes(dir.Path() / "saved.log");

    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = saved.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(saved.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3U);
    // 2026-12-16T07:06:39.123Z, then two blanks.
    for (const std::string& line : lines) {
        ASSERT_GT(line.size(), 26U);
        EXPECT_EQ(line[10], 'T');
        EXPECT_EQ(line.substr(23, 3), "Z  ");
    }
    EXPECT_EQ(lines[0].substr(26), "(230.0 229.0\\r");
    EXPECT_EQ(lines[1].substr(26), "[detail] permission denied");
    EXPECT_EQ(lines[2].substr(26), "[box] Brevantolemory: Firmware Update Failure");
}

}  // namespace
