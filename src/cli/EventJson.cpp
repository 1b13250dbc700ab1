#include "cli/EventJson.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "base/Crc32.h"
#include "base/IsoTime.h"
#include "protocol/ReplyDecoders.h"

namespace {

using Json = EventJson::Json;

// The command whose decoded values and decoding problem the status object
// holds: what the reply of another says joins it with the numbers of
// decoded replies.
constexpr std::string_view STATUS_COMMAND = "Q1";

// The unit is left out when empty, and Parse reads a missing one as empty, so both forms mean the
// same.
Json Head(EventJson::Clock::time_point time, const std::string& unit, const char* event) {
    Json object;
    object["t"] = IsoTimeUtc(time);
    if (!unit.empty()) {
        object["unit"] = EventJson::TextOf(unit);
    }
    object["event"] = event;
    return object;
}

// "2026-12-16T07:06:39.123Z" back to a time; the epoch when it is not one.
EventJson::Clock::time_point ParseTime(const std::string& text) {
    std::tm utc{};
    int millis = 0;
    // All seven numbers have to be there. The fraction is read as a whole number of milliseconds,
    // so it needs its three digits: ".123" is 123 ms, but ".5" would be 5 ms and not 500.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &millis) != 7) {
        return {};
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then
    // takes the fields as UTC, whatever the local time zone is.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return EventJson::Clock::from_time_t(timegm(&utc)) + std::chrono::milliseconds(millis);
}

// A field that is missing, null or not a string reads as empty, so callers need no checks of their
// own.
std::string BytesField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? EventJson::BytesOf(it->get<std::string>()) : std::string();
}

// What a status object says is decoded again from its reply, by the same
// table that decoded it first.
std::optional<Event> ParseEvent(const std::string& kind, const Json& object) {
    const std::string text = BytesField(object, "text");
    if (kind == "line") {
        return LineEvent{text};
    }
    if (kind == "detail") {
        return DetailEvent{text};
    }
    if (kind == "box") {
        return BoxEvent{text, BytesField(object, "caption")};
    }
    if (kind == "progress") {
        return ProgressEvent{0, 0, object.value("percent", 0), text};
    }
    if (kind != "status") {
        return std::nullopt;
    }
    ExchangeEvent exchange{BytesField(object, "command"), object.value("answered", false),
                           BytesField(object, "reply"), nullptr, {}};
    if (exchange.answered) {
        exchange.decoded = DecodeReply(exchange.command, exchange.reply, exchange.problem);
    }
    // A reply the table does not decode (written by another version) keeps
    // the variables as the object words them.
    const auto variables = object.find("variables");
    if (!exchange.decoded && variables != object.end() && variables->is_object() && !variables->empty()) {
        DecodedReply written;
        for (const auto& [name, value] : variables->items()) {
            written.values.push_back(
                {EventJson::BytesOf(name), value.is_string() ? EventJson::BytesOf(value.get<std::string>()) : ""});
        }
        exchange.decoded = std::make_shared<const DecodedReply>(std::move(written));
    }
    exchange.problem = text;
    return exchange;
}

RunVerdict ParseVerdict(const Json& object) {
    RunVerdict verdict;
    verdict.operation = BytesField(object, "operation");
    // A result line without an exit code counts as failed, so that a damaged line does not pass
    // for a success.
    verdict.exit = object.value("exit", static_cast<int>(EXIT_FAILED));
    verdict.reason = BytesField(object, "reason");
    verdict.model = BytesField(object, "model");
    verdict.node = BytesField(object, "node");
    verdict.serial = BytesField(object, "serial");
    verdict.port = BytesField(object, "port");
    // The key alone tells that versions were checked: FromVerdict writes null for a version the
    // unit did not tell, which reads here as checked with an empty text.
    verdict.versionChecked = object.contains("version_before");
    verdict.versionBefore = BytesField(object, "version_before");
    verdict.versionAfter = BytesField(object, "version_after");
    if (const auto crc = object.find("sent_crc32"); crc != object.end() && crc->is_string()) {
        const std::string text = crc->get<std::string>();
        std::uint32_t value = 0;
        // Skips a two-character prefix, so "0x1234ABCD" is read from the "1". The min keeps the
        // start inside a shorter text: "7" leaves no digits, from_chars fails, and both the CRC
        // and the frame count stay unset.
        const char* digits = text.data() + std::min<std::size_t>(2, text.size());
        if (std::from_chars(digits, text.data() + text.size(), value, 16).ec == std::errc()) {
            verdict.sentCrc32 = value;
            verdict.framesSent = object.value("frames_sent", std::size_t{0});
        }
    }
    verdict.lost = object.value("lost", std::uint64_t{0});
    return verdict;
}

}  // namespace

// States and results of single operations get no line; the run's outcome is told by the line made
// from its verdict.
bool EventJson::Shows(Event::Kind kind) { return kind != Event::Kind::State && kind != Event::Kind::Result; }

std::optional<Json> EventJson::FromEvent(const Event& event, const std::string& unit) {
    if (const auto* line = event.As<LineEvent>()) {
        Json object = Head(event.wallTime, unit, "line");
        object["text"] = TextOf(line->text);
        return object;
    }
    if (const auto* detail = event.As<DetailEvent>()) {
        Json object = Head(event.wallTime, unit, "detail");
        object["text"] = TextOf(detail->text);
        return object;
    }
    if (const auto* box = event.As<BoxEvent>()) {
        Json object = Head(event.wallTime, unit, "box");
        object["caption"] = TextOf(box->caption);
        object["text"] = TextOf(box->text);
        return object;
    }
    if (const auto* progress = event.As<ProgressEvent>()) {
        Json object = Head(event.wallTime, unit, "progress");
        object["percent"] = progress->percent;
        object["text"] = TextOf(progress->text);
        return object;
    }
    if (const auto* exchange = event.As<ExchangeEvent>()) {
        Json object = Head(event.wallTime, unit, "status");
        object["command"] = TextOf(exchange->command);
        object["answered"] = exchange->answered;
        object["reply"] = TextOf(exchange->reply);
        Json variables = Json::object();
        if (exchange->decoded && exchange->command == STATUS_COMMAND) {
            for (const ReplyValue& value : exchange->decoded->values) {
                variables[TextOf(value.name)] = TextOf(value.text);
            }
        }
        object["variables"] = std::move(variables);
        if (!exchange->problem.empty() && exchange->command == STATUS_COMMAND) {
            object["text"] = TextOf(exchange->problem);
        }
        return object;
    }
    return std::nullopt;
}

namespace {

template <typename Value>
Json NumberOrNull(const std::optional<Value>& value) {
    // An empty value becomes null, so the key is there in every line.
    return value ? Json(*value) : Json();
}

// What the battery test looks at in one Q1 reading (null: a reading the unit
// does not give); the rest is in the status events.
Json ReadingObject(const Q1Status& status) {
    return {{"battery.voltage", NumberOrNull(status.batteryVoltage)},
            {"ups.load", NumberOrNull(status.loadPercent)},
            {"input.voltage", NumberOrNull(status.inputVoltage)},
            {"output.voltage", NumberOrNull(status.outputVoltage)},
            {"test_in_progress", status.testInProgress},
            {"utility_fail", status.utilityFail},
            {"battery_low", status.batteryLow}};
}

Json BatteryTestObject(const BatteryTestResult& test) {
    // Made as arrays from the start, so that a test without reasons or readings gives [] and not
    // null.
    Json reasons = Json::array();
    for (const std::string& reason : test.reasons) {
        reasons.push_back(EventJson::TextOf(reason));
    }
    Json readings = Json::array();
    for (const BatteryReading& reading : test.readings) {
        // This "t" is the reading's time in seconds, a number, unlike the UTC text at the head of
        // a line. The measured values are then merged in beside it.
        Json object{{"t", reading.seconds}};
        object.update(ReadingObject(reading.status));
        readings.push_back(std::move(object));
    }
    return {{"command", EventJson::TextOf(test.command)},
            {"verdict", test.passed ? "passed" : "failed"},
            {"reasons", std::move(reasons)},
            {"ran", test.ran},
            {"ended_by_tool", test.endedByTool},
            {"test_seconds", test.testSeconds},
            {"nominal_battery_voltage", NumberOrNull(test.nominalBatteryVolts)},
            {"battery_voltage_bound", NumberOrNull(test.voltageBound)},
            {"before", test.before ? ReadingObject(*test.before) : Json()},
            {"readings", std::move(readings)}};
}

}  // namespace

Json EventJson::FromVerdict(const RunVerdict& verdict, const std::string& unit, Clock::time_point time) {
    Json object = Head(time, unit, "result");
    object["operation"] = TextOf(verdict.operation);
    object["ok"] = verdict.Ok();
    object["exit"] = verdict.exit;
    object["reason"] = TextOf(verdict.reason);
    // The four device fields come together or not at all; one that is unknown is an empty text.
    if (!verdict.model.empty() || !verdict.node.empty()) {
        object["model"] = TextOf(verdict.model);
        object["node"] = TextOf(verdict.node);
        object["serial"] = TextOf(verdict.serial);
        object["port"] = TextOf(verdict.port);
    }
    if (verdict.versionChecked) {
        // null: the unit told no version.
        const auto version = [](const std::string& text) { return text.empty() ? Json() : Json(TextOf(text)); };
        object["version_before"] = version(verdict.versionBefore);
        object["version_after"] = version(verdict.versionAfter);
    }
    if (verdict.sentCrc32) {
        // Written only along with the CRC, which is also the condition under which ParseVerdict
        // reads the count.
        object["frames_sent"] = verdict.framesSent;
        object["sent_crc32"] = Crc32::Text(*verdict.sentCrc32);
    }
    if (verdict.batteryTest) {
        object["battery_test"] = BatteryTestObject(*verdict.batteryTest);
    }
    if (verdict.lost > 0) {
        object["lost"] = verdict.lost;
    }
    return object;
}

// The fields are copied as they are, so the caller has to pass its strings through TextOf first. A
// field named like one already set would replace it. Since the kind is "line", Parse gives back
// the text only.
Json EventJson::FromRow(const std::string& text, const Json& fields, Clock::time_point time) {
    Json object = Head(time, {}, "line");
    object["text"] = TextOf(text);
    for (const auto& [name, value] : fields.items()) {
        object[name] = value;
    }
    return object;
}

// An indent of -1 keeps the object on one line, with no line end added. Invalid UTF-8, which can
// come in through a row's fields, is replaced, where the default handler would throw.
std::string EventJson::Line(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<EventJson::Parsed> EventJson::Parse(std::string_view line) {
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next check. The key is tested before it is read because operator[] on a const object
    // requires it to exist.
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!object.is_object() || !object.contains("event") || !object["event"].is_string()) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.unit = BytesField(object, "unit");
    const std::string kind = object["event"].get<std::string>();
    if (kind == "result") {
        parsed.verdict = ParseVerdict(object);
        return parsed;
    }
    parsed.event = ParseEvent(kind, object);
    if (!parsed.event) {
        return std::nullopt;
    }
    // Only events get their time back; a verdict has returned above without one. A missing or
    // malformed time becomes the epoch.
    parsed.event->wallTime = ParseTime(BytesField(object, "t"));
    return parsed;
}

// Takes each byte as one Latin-1 character and writes it as UTF-8: 0xE9 becomes 0xC3 0xA9, and
// ASCII stays as it is. Apply it exactly once, since text that is already UTF-8 would be encoded a
// second time.
std::string EventJson::TextOf(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// Undoes TextOf and expects valid UTF-8, which the JSON parser has checked. A character above
// U+00FF has no single byte and becomes one '?', however many bytes it took.
std::string EventJson::BytesOf(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Only the leads 0xC2 and 0xC3 encode U+0080 to U+00FF. For 0xC3 0xA9 the low bits of the
        // lead give 0xC0 and the second byte 0x29, together 0xE9.
        const bool latin1 = length == 2 && lead <= 0xC3 && i + 1 < utf8.size();
        bytes += latin1 ? static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F))
                        : '?';
        // A sequence cut off by the end of the text advances only to that end, so the index cannot
        // run past it.
        i += std::min(length, utf8.size() - i);
    }
    return bytes;
}
