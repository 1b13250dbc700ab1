// The command line's writer in the process: a reader that takes nothing
// never holds whoever posts, what could not be written is counted into the
// result, a stop gives a stalled output up, and a reader gone stops the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <future>
#include <string>

#include "TestPipe.h"
#include "base/OutputStream.h"
#include "base/UniqueFd.h"
#include "cli/JsonOutput.h"
#include "cli/OutputWriter.h"
#include "cli/TextOutput.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t CAPACITY = 8;
constexpr int EVENTS = 200;

using Pipe = TestPipe;

struct JsonRun {
    Pipe stdoutPipe;
    Pipe stderrPipe;
    OutputStream out{stdoutPipe.write.Get(), "standard output"};
    OutputStream err{stderrPipe.write.Get(), "standard error"};
    JsonOutput json{out};
    OutputWriter writer{json, {&out}, err, true, CAPACITY};
    StopRequest stop;

    void PostLines() {
        for (int i = 0; i < EVENTS; ++i) {
            writer.Take("", LineEvent{"line " + std::to_string(i)});
        }
    }
    // The reader comes back and takes everything up to the result.
    std::future<std::string> ReadToTheResult() {
        return std::async(std::launch::async, [this] {
            std::string all;
            std::array<char, 4096> chunk{};
            while (all.find("\"event\":\"result\"") == std::string::npos) {
                const ssize_t n = ::read(stdoutPipe.read.Get(), chunk.data(), chunk.size());
                if (n <= 0) {
                    break;
                }
                all.append(chunk.data(), static_cast<std::size_t>(n));
            }
            return all;
        });
    }
};

TEST(OutputWriterTest, EventsThatFindTheQueueFullAreLostAndTheResultSaysSo) {
    JsonRun run;
    run.stdoutPipe.Fill();
    run.PostLines();  // returns although nothing reads
    auto reader = run.ReadToTheResult();
    const RunVerdict verdict = run.writer.Conclude({"cycle", EXIT_OK, {}}, {}, run.stop);
    EXPECT_EQ(verdict.exit, EXIT_FAILED);
    EXPECT_GE(verdict.lost, static_cast<std::uint64_t>(EVENTS) - CAPACITY - 1);
    const std::string out = reader.get();
    const std::string last = out.substr(out.rfind('{'));
    EXPECT_NE(last.find("\"ok\":false,\"exit\":1,\"reason\":\"the output fell behind and "), std::string::npos) << last;
    EXPECT_NE(last.find("\"lost\":" + std::to_string(verdict.lost) + "}"), std::string::npos) << last;
    // The result carried the reason: nothing on standard error.
    EXPECT_EQ(run.stderrPipe.Drain(), "");
}

// A progress step is state: one that finds the output behind is skipped,
// as the next shows the same, and nothing counts as lost; the step that
// takes the bar away is a record like any line.
TEST(OutputWriterTest, ProgressStepsThatFallBehindAreSkippedNotLost) {
    JsonRun run;
    run.stdoutPipe.Fill();
    for (int percent = 0; percent < EVENTS; ++percent) {
        run.writer.Take("", ProgressEvent{1, 2, percent % 101, std::to_string(percent % 101) + " %"});
    }
    run.writer.Take("", ProgressEvent{1, 2, 0, ""});
    auto reader = run.ReadToTheResult();
    const RunVerdict verdict = run.writer.Conclude({"update", EXIT_OK, {}}, {}, run.stop);
    EXPECT_EQ(verdict.exit, EXIT_OK) << verdict.reason;
    EXPECT_EQ(verdict.lost, 0U);
    const std::string out = reader.get();
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), EVENTS);
    EXPECT_NE(out.find("\"event\":\"progress\",\"percent\":0,\"text\":\"\"}"), std::string::npos);
}

TEST(OutputWriterTest, AStopGivesUpAnOutputThatNothingReads) {
    JsonRun run;
    run.stdoutPipe.Fill();
    run.PostLines();
    auto concluded = std::async(std::launch::async, [&run] {
        return run.writer.Conclude({"update", EXIT_OK, {}}, {}, run.stop);
    });
    EXPECT_EQ(concluded.wait_for(100ms), std::future_status::timeout) << "the output was given up without a stop";
    const auto stopped = std::chrono::steady_clock::now();
    run.stop.Request();
    ASSERT_EQ(concluded.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    const RunVerdict verdict = concluded.get();
    EXPECT_EQ(verdict.exit, EXIT_FAILED);
    EXPECT_GT(verdict.lost, 0U);
    // The result could not go out: the reason goes to standard error.
    EXPECT_EQ(run.stderrPipe.Drain().rfind("brevantolemory-cli: the output fell behind and ", 0), 0U);
}

TEST(OutputWriterTest, AReaderThatGoesAwayStopsTheRunAndFailsIt) {
    std::signal(SIGPIPE, SIG_IGN);
    Pipe stdoutPipe;
    Pipe stderrPipe;
    stdoutPipe.read.Reset();
    OutputStream out(stdoutPipe.write.Get(), "standard output");
    OutputStream err(stderrPipe.write.Get(), "standard error");
    TextOutput text(out, err, false);
    OutputWriter writer(text, {&out, &err}, err, false);
    StopRequest stop;
    std::promise<void> gone;
    writer.OnReaderGone([&gone, &stop] {
        stop.Request("stopped as the reader went away");
        gone.set_value();
    });
    writer.Take("", LineEvent{"Send UPS command"});
    ASSERT_EQ(gone.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(stop.Reason(), "stopped as the reader went away");
    const RunVerdict verdict = writer.Conclude({"cycle", EXIT_OK, {}}, {}, stop);
    EXPECT_EQ(verdict.exit, EXIT_FAILED);
    EXPECT_EQ(verdict.reason, "standard output could not be written: Broken pipe");
    EXPECT_EQ(stderrPipe.Drain(), "brevantolemory-cli: standard output could not be written: Broken pipe\n");
}

}  // namespace
