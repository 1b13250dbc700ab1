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
