#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Outcome.h"

// One report of the dialog: a log line, a detail that explains it, a
// message box, a progress step, a control's enabled state, the outcome of one
// command exchange with what its reply says, or the result of an operation.
// Views render them; front ends read results from them.
struct Event {
    enum class Kind { Line, Detail, Box, Progress, State, Status, Result };
    using Variables = std::vector<std::pair<std::string, std::string>>;

    Kind kind = Kind::Line;
    // Set by the log that takes the event.
    std::uint64_t sequence = 0;
    std::chrono::system_clock::time_point wallTime{};
    std::chrono::steady_clock::time_point monotonicTime{};

    std::string text;         // Line, Detail, Box: the text
    std::string caption;      // Box
    int control = 0;          // State: the control; Progress: the panel's progress bar
    bool enabled = false;     // State
    int percentField = 0;     // Progress: the panel's percent text
    int percent = 0;          // Progress: the bar's position
    std::string percentText;  // Progress: what the percent field shows ("37 %", or "")
    // Progress of a transfer: data frames sent so far and of the whole
    // transfer (0 of 0 where no frames are counted).
    std::size_t framesSent = 0;
    std::size_t framesToSend = 0;
    std::optional<OperationResult> result;  // Result
    // Status: the command (without its CR), whether a whole reply came, the
    // reply, and what a Q1 reply says (empty for other commands and for a
    // malformed Q1 reply, whose reason is in `text`).
    std::string command;
    bool answered = false;
    std::string reply;
    Variables variables;

    static Event Line(std::string text);
    static Event Detail(std::string text);
    static Event Box(std::string text, std::string caption);
    static Event State(int control, bool enabled);
    static Event Progress(int bar, int field, int percent, std::string percentText);
    static Event Status(std::string command, bool answered, std::string reply, Variables variables,
                        std::string problem);
    static Event Result(OperationResult result);
};

// Where reports go. Posting never waits for anybody who shows them.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Post(Event event) = 0;

    void Line(std::string text) { Post(Event::Line(std::move(text))); }
    void Detail(std::string text) { Post(Event::Detail(std::move(text))); }
};
