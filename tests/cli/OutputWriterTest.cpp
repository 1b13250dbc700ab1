// The command line's writer in the process: a reader that takes nothing
// never holds whoever posts, what could not be written is counted into the
// result, a stop gives a stalled output up, and a reader gone stops the run.
#include <gtest/gtest.h>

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
            writer.Take("", Event::Line("line " + std::to_string(i)));
        }
    }
};

TEST(OutputWriterTest, EventsThatFindTheQueueFullAreLostAndTheResultSaysSo) {
    JsonRun run;
    run.stdoutPipe.Fill();
    run.PostLines();  // returns although nothing reads
    // The reader comes back and takes everything from here on.
    auto reader = std::async(std::launch::async, [&run] {
        std::string all;
        std::array<char, 4096> chunk{};
        while (all.find("\"event\":\"result\"") == std::string::npos) {
            const ssize_t n = ::read(run.stdoutPipe.read.Get(), chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            all.append(chunk.data(), static_cast<std::size_t>(n));
        }
        return all;
    });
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
    writer.Take("", Event::Line("Send UPS command"));
    ASSERT_EQ(gone.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(stop.Reason(), "stopped as the reader went away");
    const RunVerdict verdict = writer.Conclude({"cycle", EXIT_OK, {}}, {}, stop);
    EXPECT_EQ(verdict.exit, EXIT_FAILED);
    EXPECT_EQ(verdict.reason, "standard output could not be written: Broken pipe");
    EXPECT_EQ(stderrPipe.Drain(), "brevantolemory-cli: standard output could not be written: Broken pipe\n");
}

}  // namespace
