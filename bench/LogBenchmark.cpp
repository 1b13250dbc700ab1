// A million log entries through the dialog's event log: posted while a view
// renders each as it arrives (the text of the line, kept back to back as the
// window's log panel keeps it), then saved with EventLog::WriteTo. Each part
// is set against the least the same work could cost, in the same iteration:
// posting against pushing the same events onto a deque, saving against
// writing the saved file's bytes with one call. While the log is saved, a
// worker keeps posting: how long its longest post waited is what a save
// costs the workers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TimedRun.h"
#include "dialog/EventLog.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t ENTRIES = 1000000;
// One entry in this many is a detail, as a failed exchange explains itself.
constexpr std::size_t DETAIL_EVERY = 16;

// What a long cycle logs: the command, its reply, now and then a detail.
Event EntryAt(std::size_t index) {
    if (index % DETAIL_EVERY == DETAIL_EVERY - 1) {
        return DetailEvent{"no answer within 2000 ms (" + std::to_string(index) + " bytes so far)"};
    }
    if (index % 2 == 0) {
        return LineEvent{"Send: Q1"};
    }
    return LineEvent{"Receive: (230.0 229.0 231.0 013 50.0 2.25 35.0 00110000 #" + std::to_string(index)};
}

// A view as the front ends have it: the text of every line and detail, back
// to back in one buffer with where each ends, and which are details.
class RenderingView : public EventSubscriber {
public:
    void Deliver(const Event& event) override {
        if (event.Type() != Event::Kind::Line && event.Type() != Event::Kind::Detail) {
            return;
        }
        m_text += event.Text();
        m_ends.push_back(m_text.size());
        m_details.push_back(event.Type() == Event::Kind::Detail);
    }
    std::size_t Lines() const { return m_ends.size(); }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
    std::vector<bool> m_details;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return Milliseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
}

// Posts lines until told to stop; the longest a single post took.
class BusyWorker {
public:
    explicit BusyWorker(EventLog& log)
        : m_thread([this, &log] {
              m_started = true;
              while (!m_stop) {
                  const auto start = std::chrono::steady_clock::now();
                  log.Line("Send the UPS firmware data OK");
                  m_longest = std::max(m_longest, std::chrono::steady_clock::now() - start);
              }
          }) {
        while (!m_started) {
            std::this_thread::yield();
        }
    }
    std::chrono::steady_clock::duration Stop() {
        m_stop = true;
        m_thread.join();
        return m_longest;
    }

private:
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::chrono::steady_clock::duration m_longest{};
    std::thread m_thread;
};

bool WriteInOneCall(const std::filesystem::path& file, const std::string& text) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

// range(0): how many entries the log keeps (the dialog's limit drops the
// oldest of the million; a limit of a million keeps them all).
void BM_LogMillionEntries(benchmark::State& state) {
    const std::size_t limit = static_cast<std::size_t>(state.range(0));
    const TempDir dir;
    const std::filesystem::path saved = dir.Path() / "UPSlog.txt";
    const std::filesystem::path plain = dir.Path() / "plain.txt";
    std::vector<Event> events;
    events.reserve(ENTRIES);
    for (std::size_t i = 0; i < ENTRIES; ++i) {
        events.push_back(EntryAt(i));
    }
    std::vector<double> post, keep, save, write, postWait;
    std::size_t savedBytes = 0;
    for (auto _ : state) {
        // The least posting could cost: the same copies onto a deque, the
        // oldest dropped at the same limit.
        auto start = std::chrono::steady_clock::now();
        {
            std::deque<Event> kept;
            for (const Event& event : events) {
                if (kept.size() >= limit) {
                    kept.pop_front();
                }
                kept.push_back(event);
            }
            benchmark::DoNotOptimize(kept.size());
        }
        keep.push_back(MillisecondsSince(start));

        EventLog log(limit);
        RenderingView view;
        {
            const EventLog::Subscription subscription = log.Subscribe(view);
            start = std::chrono::steady_clock::now();
            for (const Event& event : events) {
                log.Post(event);
            }
            post.push_back(MillisecondsSince(start));
        }
        if (view.Lines() != ENTRIES) {
            state.SkipWithError("the view missed lines");
            break;
        }

        start = std::chrono::steady_clock::now();
        const bool wrote = log.WriteTo(saved);
        save.push_back(MillisecondsSince(start));
        {
            // Again, while a worker posts: how long can a post wait?
            BusyWorker worker(log);
            log.WriteTo(dir.Path() / "again.txt");
            postWait.push_back(Milliseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(worker.Stop())));
        }
        const std::string text = ReadFileBytes(saved);
        start = std::chrono::steady_clock::now();
        const bool wrotePlain = WriteInOneCall(plain, text);
        write.push_back(MillisecondsSince(start));
        if (!wrote || !wrotePlain) {
            state.SkipWithError("a file could not be written");
            break;
        }
        savedBytes = text.size();
    }
    if (post.empty()) {
        return;
    }
    state.counters["post_render_ms"] = Median(post);
    state.counters["deque_ms"] = Median(keep);
    state.counters["post_ratio"] = Median(post) / Median(keep);
    state.counters["save_ms"] = Median(save);
    state.counters["write_ms"] = Median(write);
    state.counters["save_ratio"] = Median(save) / Median(write);
    state.counters["longest_post_while_saving_ms"] = Median(postWait);
    state.counters["saved_MB"] = static_cast<double>(savedBytes) / 1e6;
}
BENCHMARK(BM_LogMillionEntries)
    ->Arg(static_cast<long>(EventLog::DEFAULT_LIMIT))
    ->Arg(static_cast<long>(ENTRIES))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
