// The window thread while exchanges and transfers wait on devices: a
// heartbeat timer on it (every 5 ms) records its longest gap in each run,
// time it only waited for a processor left out. Each sample is one run's
// longest gap; the goal is 50 ms. The runs are those of the window's
// responsiveness tests: a cycle on a silent HID device with Send pressed
// every 50 ms, a typed command waiting out the RS232 time-out, a firmware
// transfer of 1000 records over HID, the chart following a cycle with ten
// hours of readings kept. Then the log panel with a million lines: the
// window thread's CPU time for each step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CycleReadings.h"
#include "Heartbeat.h"
#include "Percentiles.h"
#include "ServiceWindowFixture.h"
#include "SettingsFolder.h"
#include "ThreadCpuTimer.h"
#include "TransferPlayer.h"
#include "base/ControlIds.h"
#include "qt/CLogListBox.h"
#include "qt/CycleChart.h"
#include "qt/StatusStrip.h"

namespace {

using namespace transfer_player;

constexpr std::chrono::seconds DEADLINE{60};
constexpr int SAMPLES = 10;

// The window of the responsiveness tests, one per sample.
class BenchWindow : public ServiceWindowFixture {
public:
    using ServiceWindowFixture::Button;
    using ServiceWindowFixture::Dialog;
    using ServiceWindowFixture::Log;
    using ServiceWindowFixture::Open;
    using ServiceWindowFixture::Window;
    using ServiceWindowFixture::WriteImage;
    void TestBody() override {}
    decltype(auto) View() { return m_window->View(); }
    FakeHidrawRoot::Device& Device() { return *m_device; }
    Pty& Line() { return m_pty; }
};

// Runs `scenario` on a fresh window SAMPLES times; each run returns its
// longest gap in milliseconds, or a negative number when it failed.
template <typename Scenario>
void LongestGaps(benchmark::State& state, Scenario scenario) {
    std::vector<double> gaps;
    for (auto _ : state) {
        BenchWindow window;
        const double gap = scenario(window);
        if (gap < 0) {
            state.SkipWithError("the run did not end as the test expects");
            return;
        }
        gaps.push_back(gap);
    }
    ReportPercentiles(state, "longest_gap_ms", gaps);
}

double Ms(std::chrono::milliseconds duration) { return static_cast<double>(duration.count()); }

void BM_CycleOnASilentDeviceWithSendPressed(benchmark::State& state) {
    LongestGaps(state, [](BenchWindow& window) {
        window.Open(0);
        Heartbeat heartbeat;
        window.Dialog().OnBeginAutoSend();
        int clicks = 0;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            ++clicks;
            window.Button(ctl::IDC_SEND_COMMAND)->click();
        });
        presser.start(50);
        RunUntil([&] { return clicks >= 40; }, DEADLINE);
        presser.stop();
        window.Dialog().OnStopAutoSend();
        const bool ended =
            RunUntil([&] { return Logged(window.Log(), "The auto send command thread Eixt!"); }, DEADLINE);
        return ended ? Ms(heartbeat.LongestGap()) : -1;
    });
}

void BM_TypedCommandWaitingOutTheSerialTimeOut(benchmark::State& state) {
    LongestGaps(state, [](BenchWindow& window) {
        window.Open(1);
        window.Window().ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT)->setText(QStringLiteral("Q1"));
        Heartbeat heartbeat;
        window.Button(ctl::IDC_SEND_COMMAND)->click();
        const bool failed = RunUntil([&] { return Logged(window.Log(), "Write report error"); }, DEADLINE);
        const double gap = Ms(heartbeat.LongestGap());
        const bool idle = RunUntil([&] { return window.Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE);
        return failed && idle ? gap : -1;
    });
}

void BM_FirmwareTransfer(benchmark::State& state) {
    LongestGaps(state, [](BenchWindow& window) {
        constexpr unsigned RECORDS = 1000;
        window.Open(0);
        window.WriteImage(RECORDS);
        const OkToEveryBox boxes;
        Heartbeat heartbeat;
        window.Dialog().OnUpsUpdateFirmware();
        std::vector<Bytes> frames;
        std::thread ups([&] {
            AnswerHidReadiness(window.Device(), {"FLH\r"});
            frames = PlayHid(window.Device(), Acknowledge);
        });
        const bool finished = RunUntil([&] { return Logged(window.Log(), "Update finished 100 %!"); }, DEADLINE);
        const double gap = Ms(heartbeat.LongestGap());
        const bool idle = RunUntil(
            [&] { return boxes.Count() == 1 && window.Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE);
        ups.join();
        return finished && idle && frames.size() == 2 * RECORDS + 1 ? gap : -1;
    });
}

void BM_ChartFollowingACycleWithHoursOfReadings(benchmark::State& state) {
    LongestGaps(state, [](BenchWindow& window) {
        constexpr int KEPT = 36000;
        MainWindow& main = window.Window();
        main.Strip().ChartButton().click();
        window.Open(1);
        main.repaint();
        main.Chart().repaint();
        const Q1Answerer ups(window.Line(), "(231.0 230.0 229.0 044 50.0 2.25 27.0 00001001\r");
        ShowPastReadings(main, KEPT);
        main.Chart().Redraw();
        Heartbeat heartbeat;
        window.Dialog().OnBeginAutoSend();
        const bool followed = RunUntil([&] { return main.Chart().SampleCount() >= KEPT + 3; }, DEADLINE);
        window.Dialog().OnStopAutoSend();
        const bool ended =
            RunUntil([&] { return Logged(window.Log(), "The auto send command thread Eixt!"); }, DEADLINE);
        return followed && ended ? Ms(heartbeat.LongestGap()) : -1;
    });
}

// The log panel's steps with a million lines, in the window thread's CPU time.
void BM_LogPanelWithAMillionLines(benchmark::State& state) {
    constexpr int LINES = 1'000'000;
    std::vector<double> bulk, paint, append, scroll, clear;
    for (auto _ : state) {
        CLogListBox list;
        list.resize(300, 400);
        list.show();
        ThreadCpuTimer timer;
        for (int i = 0; i < LINES; ++i) {
            list.AppendLine("Q1 -> (229.0 229.0 229.0 012 50.0 2.26 25.0 00001001 #" + std::to_string(i));
        }
        bulk.push_back(static_cast<double>(timer.restart()));
        QCoreApplication::processEvents();
        static_cast<void>(list.grab());
        paint.push_back(static_cast<double>(timer.restart()));
        list.AppendLine("one more line");
        static_cast<void>(list.grab());
        append.push_back(static_cast<double>(timer.restart()));
        list.verticalScrollBar()->setValue(0);
        static_cast<void>(list.grab());
        scroll.push_back(static_cast<double>(timer.restart()));
        list.Clear();
        static_cast<void>(list.grab());
        clear.push_back(static_cast<double>(timer.restart()));
    }
    ReportPercentiles(state, "appends_ms", bulk);
    ReportPercentiles(state, "first_paint_ms", paint);
    ReportPercentiles(state, "append_ms", append);
    ReportPercentiles(state, "scroll_top_ms", scroll);
    ReportPercentiles(state, "clear_ms", clear);
}

}  // namespace

BENCHMARK(BM_CycleOnASilentDeviceWithSendPressed)->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCommandWaitingOutTheSerialTimeOut)->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareTransfer)->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFollowingACycleWithHoursOfReadings)->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogPanelWithAMillionLines)->Iterations(5)->Unit(benchmark::kMillisecond);

// The window needs a QApplication; without a display it runs on Qt's
// offscreen platform, with window settings in a folder of its own.
int main(int argc, char* argv[]) {
    OffscreenUnlessChosen();
    const SettingsFolder settings;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
