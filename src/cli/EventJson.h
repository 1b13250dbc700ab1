#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/Event.h"
#include "cli/RunVerdict.h"

// The JSON Lines of --json, both ways. Every object starts with "t" (ISO
// 8601, UTC, milliseconds), "unit" (with several devices) and "event":
//   line      text
//   detail    text
//   box       caption, text
//   progress  percent, text ("37 %"; "" when the bar goes away)
//   status    command, answered, reply, variables {name: value: a number where
//             the reply holds one, else a text}, text (why a Q1 reply did not
//             decode, when it did not)
//   result    operation, ok, exit, reason, model and node (when a device was opened),
//             version_before and version_after (update --verify; null when none was told)
//             frames_sent and sent_crc32 (update, once its transfer began)
//             lost (events of the output that could not be written, when some were)
// Texts are the dialog's bytes read as Latin-1, so that any byte a device
// sends survives the trip.
class EventJson {
public:
    using Json = nlohmann::ordered_json;
    using Clock = std::chrono::system_clock;

    // An event as an object; nothing for the kinds that are not shown (state,
    // and the dialog's own results: a run has one result, its last object).
    static std::optional<Json> FromEvent(const Event& event, const std::string& unit);
    static bool Shows(Event::Kind kind);
    static Json FromVerdict(const RunVerdict& verdict, const std::string& unit, Clock::time_point time);
    // A row of list or scan: a line with the row's fields.
    static Json FromRow(const std::string& text, const Json& fields, Clock::time_point time);
    // One line of JSON Lines, without its newline.
    static std::string Line(const Json& object);

    // A line as written above: the unit, and either the event or the result.
    struct Parsed {
        std::string unit;
        std::optional<Event> event;
        std::optional<RunVerdict> verdict;
    };
    static std::optional<Parsed> Parse(std::string_view line);

    // Bytes as Latin-1 in UTF-8, and back (a character past U+00FF becomes '?').
    static std::string TextOf(std::string_view bytes);
    static std::string BytesOf(std::string_view utf8);
};
