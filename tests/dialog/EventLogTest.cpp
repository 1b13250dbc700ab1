#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Exchanges.h"
#include "TempDir.h"
#include "base/IsoTime.h"
#include "dialog/EventLog.h"

namespace {

// Copies events without a lock of its own, so the test with four posters relies on the log to
// deliver one event at a time. That test reads the events after its threads have joined.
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
    log.Post(StateEvent{1010, false});
    b.Reset();
    log.Detail("why");

    ASSERT_EQ(first.events.size(), 3U);
    EXPECT_EQ(second.events.size(), 2U);
    EXPECT_EQ(first.events[0].Text(), "one");
    EXPECT_EQ(first.events[1].Type(), Event::Kind::State);
    EXPECT_EQ(first.events[2].Type(), Event::Kind::Detail);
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
    EXPECT_EQ(kept.front().Text(), "2");
    EXPECT_EQ(kept.back().Text(), "4");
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
    log.Post(StateEvent{1010, true});
    log.Post(ProgressEvent{1029, 1034, 50, "50 %"});
    log.Post(ExchangeSaying("Q1", true, "(230.0\r", {{"input.voltage", "230.0"}}));
    log.Post(OperationResult{Operation::Send, Outcome::Succeeded, ""});
    log.Detail("why");
    log.Post(BoxEvent{"text", "caption"});
    std::vector<Event::Kind> kinds;
    for (const Event& event : log.Entries()) {
        kinds.push_back(event.Type());
    }
    EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::Kind::Line, Event::Kind::Detail, Event::Kind::Box}));
    EXPECT_EQ(log.Entries()[2].As<BoxEvent>()->caption, "caption");

    log.SetLimit(0);
    EXPECT_TRUE(log.Entries().empty());
    log.Line("(230.0\r");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(seen.events.size(), 8U);
    EXPECT_EQ(seen.events.back().Text(), "(230.0\r");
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
    // Read after the joins, when the four threads have posted 500 lines each. Sequence numbers
    // start at 1 without a gap and the collector saw them in the same order, so numbering, storing
    // and delivering must happen as one step across threads.
    const std::vector<Event> kept = log.Entries();
    ASSERT_EQ(seen.events.size(), 2000U);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(seen.events[i].sequence, kept[i].sequence);
        EXPECT_EQ(kept[i].sequence, i + 1);
    }
}

// A subscriber that reports back, as a view that turns an event into a
// detail does: its post comes right after the event it answers, for every
// subscriber, and nothing waits for itself.
TEST(EventLogTest, APostFromASubscriberComesRightAfterTheEventItAnswers) {
    EventLog log;
    class Answerer : public EventSubscriber {
    public:
        explicit Answerer(EventLog& log) : m_log(log) {}
        void Deliver(const Event& event) override {
            if (event.Type() == Event::Kind::Line) {
                m_log.Detail("about " + event.Text());
            }
        }

    private:
        EventLog& m_log;
    } answerer(log);
    Collector before;
    const EventLog::Subscription first = log.Subscribe(before);
    const EventLog::Subscription second = log.Subscribe(answerer);
    Collector after;
    const EventLog::Subscription third = log.Subscribe(after);
    log.Line("one");
    log.Line("two");

    const std::vector<std::string> expected{"one", "about one", "two", "about two"};
    for (const Collector* seen : {&before, &after}) {
        std::vector<std::string> texts;
        for (const Event& event : seen->events) {
            texts.push_back(event.Text());
        }
        EXPECT_EQ(texts, expected);
    }
    ASSERT_EQ(log.Entries().size(), 4U);
    EXPECT_EQ(log.Entries()[1].Type(), Event::Kind::Detail);
}

// While one subscriber takes its time, the log can still be read and saved,
// and a post from another thread waits its turn: it is delivered after the
// event under way, and only then does its post return.
TEST(EventLogTest, DeliversOutsideItsLockAndInOrderAcrossThreads) {
    EventLog log;
    class Slow : public EventSubscriber {
    public:
        void Deliver(const Event& event) override {
            if (event.Text() == "slow") {
                entered.set_value();
                release.get_future().wait();
            }
            const std::lock_guard lock(mutex);
            texts.push_back(event.Text());
        }
        std::promise<void> entered;
        std::promise<void> release;
        std::mutex mutex;
        std::vector<std::string> texts;
    } slow;
    const EventLog::Subscription subscription = log.Subscribe(slow);
    log.Line("first");
    std::thread worker([&log] { log.Line("slow"); });
    slow.entered.get_future().wait();

    auto read = std::async(std::launch::async, [&log] { return log.Entries().size(); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "reading waited for a subscriber";
    EXPECT_EQ(read.get(), 1U);
    TempDir dir;
    EXPECT_TRUE(log.WriteTo(dir.Path() / "saved.log"));
    auto later = std::async(std::launch::async, [&log] { log.Line("later"); });
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "a post returned before its event was delivered";
    slow.release.set_value();
    later.get();
    worker.join();
    const std::lock_guard lock(slow.mutex);
    EXPECT_EQ(slow.texts, (std::vector<std::string>{"first", "slow", "later"}));
}

TEST(EventLogTest, SavedLogHasOneTimedLinePerShownEntry) {
    EventLog log;
    log.Line("(230.0 229.0\r");
    log.Detail("permission denied");
    log.Post(BoxEvent{"Firmware Update Failure", "Brevantolemory"});
    log.Post(StateEvent{1010, true});
    log.Post(ProgressEvent{1029, 1034, 50, "50 %"});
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

// The time of day is worked out once a second: entries on either side of a
// second, a minute, a year and the epoch still carry their own time.
TEST(EventLogTest, SavedLinesCarryEachEntrysOwnTimeAcrossSeconds) {
    using std::chrono::milliseconds;
    const std::chrono::system_clock::time_point newYear{std::chrono::seconds(946684800)};
    // newYear and newYear + 999 ms share a second, + 1000 ms starts the next one and + 60500 ms
    // lies in the next minute. Then the time jumps back to the epoch and forward again, so a kept
    // time of day may be reused just for the same second, not for a later entry as such.
    const std::vector<std::chrono::system_clock::time_point> times = {
        newYear - milliseconds(1), newYear, newYear + milliseconds(999), newYear + milliseconds(1000),
        newYear + milliseconds(60500), std::chrono::system_clock::time_point{}, newYear - milliseconds(1)};
    // One format serves the whole run, because what it carries from one entry to the next is under
    // test.
    EventLog::LineFormat format;
    std::string text;
    for (const auto time : times) {
        format.Append(text, Event::Kind::Line, time, "x\x01", "");
    }
    std::string expected;
    for (const auto time : times) {
        expected += IsoTimeUtc(time) + "  x\\x01\n";
    }
    EXPECT_EQ(text, expected);
    // The loop above compares with IsoTimeUtc; this fixed text also catches an error that both
    // would share.
    EXPECT_EQ(text.substr(0, 24), "1999-12-31T23:59:59.999Z");
}

// A worker posts on while the log is saved again and again, with a limit
// that drops entries all the while: every save holds a run of consecutive
// entries, the newest up to the limit, whatever was posted meanwhile.
TEST(EventLogTest, SavesWhileWorkersPostAndOldEntriesGo) {
    constexpr int LIMIT = 2500;
    constexpr int POSTS = 200000;
    EventLog log(LIMIT);
    TempDir dir;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < POSTS; ++i) {
            log.Line(std::to_string(i));
        }
        done = true;
    });
    int saves = 0;
    do {
        ASSERT_TRUE(log.WriteTo(dir.Path() / "saved.log"));
        std::istringstream saved(ReadFileBytes(dir.Path() / "saved.log"));
        int previous = -1;
        int lines = 0;
        for (std::string line; std::getline(saved, line); ++lines) {
            const int number = std::stoi(line.substr(26));
            ASSERT_TRUE(previous < 0 || number == previous + 1) << previous << " then " << number;
            previous = number;
        }
        EXPECT_LE(lines, LIMIT);
        ++saves;
    } while (!done);
    worker.join();
    const std::vector<Event> kept = log.Entries();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(LIMIT));
    EXPECT_EQ(kept.front().Text(), std::to_string(POSTS - LIMIT));
    EXPECT_EQ(kept.back().Text(), std::to_string(POSTS - 1));
    EXPECT_EQ(log.Dropped(), static_cast<std::uint64_t>(POSTS - LIMIT));
    EXPECT_GE(saves, 1);
}

}  // namespace
