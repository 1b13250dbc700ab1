#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/DecodedReply.h"
#include "base/Outcome.h"


// The kinds of report of the dialog, one struct each.

// A log text of the dialog's own, exactly as it is logged.
struct LineEvent {
    std::string text;
};

// A text the tool adds to the log: a reason, an OS error, a path.
struct DetailEvent {
    std::string text;
};

// A message box.
struct BoxEvent {
    std::string text;
    std::string caption;
};

// A step of a panel's progress bar.
struct ProgressEvent {
    int bar = 0;       // the panel's progress bar
    int field = 0;     // and its percent text
    int percent = 0;   // the bar's position
    std::string text;  // what the percent field shows ("37 %", or "" when the bar goes)
    // Data frames sent so far and of the whole transfer (0 of 0 where no
    // frames are counted).
    std::size_t framesSent = 0;
    std::size_t framesToSend = 0;
};

// A control's enabled state as it shows.
struct StateEvent {
    int control = 0;
    bool enabled = false;
};

// One command exchange: the command (without its CR), whether a whole reply
// came, the reply, and what it says as values (through the table of
// decoders, protocol/ReplyDecoders.h).
struct ExchangeEvent {
    std::string command;
    bool answered = false;
    std::string reply;
    // Null when the command has no decoder or the reply did not decode, and
    // then `problem` says why (empty for a command without a decoder).
    // Shared: events are copied to every view, the values never change.
    std::shared_ptr<const DecodedReply> decoded;
    std::string problem;

    // The value of this name; null when the exchange has none.
    const ReplyValue* Value(std::string_view name) const { return decoded ? decoded->Find(name) : nullptr; }
};

// One report of the dialog, stamped by the log that takes it. Views render
// them; front ends read results from them.
struct Event {
    using Data = std::variant<LineEvent, DetailEvent, BoxEvent, ProgressEvent, StateEvent, ExchangeEvent,
                              OperationResult>;
    // The kinds, in the order of Data.
    enum class Kind { Line, Detail, Box, Progress, State, Exchange, Result };

    Event() = default;
    template <typename Report>
        requires std::is_constructible_v<Data, Report&&>
    Event(Report&& report) : data(std::forward<Report>(report)) {}  // NOLINT: any report is an event

    Kind Type() const { return static_cast<Kind>(data.index()); }
    // The report, when it is of this kind; null otherwise.
    template <typename Report>
    const Report* As() const {
        return std::get_if<Report>(&data);
    }
    // The text of a line, a detail or a box; empty for the other kinds.
    const std::string& Text() const;

    // Set by the log that takes the event.
    std::uint64_t sequence = 0;
    std::chrono::system_clock::time_point wallTime{};
    std::chrono::steady_clock::time_point monotonicTime{};
    Data data;
};

// Where reports go. Posting never waits for anybody who shows them.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Post(Event event) = 0;

    void Line(std::string text) { Post(LineEvent{std::move(text)}); }
    void Detail(std::string text) { Post(DetailEvent{std::move(text)}); }
};
