// Plain progress lines, where nothing draws a bar: a pace that slows as the
// work goes on, so that a long run's log stays short, and no escape code.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestPipe.h"
#include "base/OutputStream.h"
#include "cli/ProgressLines.h"

namespace {

using Clock = ProgressLines::Clock;
using namespace std::chrono_literals;

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// An update of a minute and a cycle of a day, stepped every half second and
// every minute: at least five seconds and a tenth of the time taken apart.
TEST(ProgressLinesTest, PlainLinesComeAtAPaceThatSlowsAsTheWorkGoesOn) {
    struct Run {
        std::chrono::seconds length;
        std::chrono::milliseconds step;
        std::size_t most;
    };
    for (const Run& run : {Run{60s, 500ms, 15}, Run{24h, 60s, 60}}) {
        TestPipe pipe;
        OutputStream err(pipe.write.Get(), "standard error");
        ProgressLines lines(err, ProgressLines::Style::Plain);
        const Clock::time_point begin{};
        for (auto t = Clock::duration::zero(); t <= run.length; t += run.step) {
            lines.Show("", {std::nullopt, std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t).count())},
                       begin + t);
        }
        lines.Done("");
        const std::string written = pipe.Drain();
        EXPECT_EQ(written.find('\033'), std::string::npos);
        const std::vector<std::string> printed = Split(written);
        ASSERT_FALSE(printed.empty());
        EXPECT_LE(printed.size(), run.most) << written;
        long previous = 0;
        for (const std::string& line : printed) {
            const long at = std::stol(line);
            EXPECT_GE(at - previous, std::max(5L, at / 10 - 1)) << written;
            previous = at;
        }
    }
}

// On a terminal the bar is taken off before other output and drawn after.
TEST(ProgressLinesTest, ABarGoesBeforeOtherOutputAndComesBackAfter) {
    TestPipe pipe;
    OutputStream err(pipe.write.Get(), "standard error");
    ProgressLines lines(err, ProgressLines::Style::Bar);
    lines.Show("1-2", {50, "10 of 20 frames, 50 %"}, Clock::time_point{});
    lines.Clear();
    err.Write("a line\n");
    lines.Redraw();
    lines.Done("1-2");
    const std::string written = pipe.Drain();
    const std::string bar = "[1-2] [" + std::string(20, '#') + std::string(20, ' ') + "] 10 of 20 frames, 50 %";
    EXPECT_EQ(written, bar + "\r\033[Ka line\n" + bar + "\r\033[K");
}

}  // namespace
