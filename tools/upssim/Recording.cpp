/*
 * Turns a JSON Lines file into a Recording in memory, or into one message saying why it is none.
 * Load passes ReadLines a callback; ReadLines cuts the stream into numbered lines, and the
 * callback has Parse check each one and appends the result in file order. The link kind is the
 * state that runs through the whole load: it starts empty, the first record settles it, and at the
 * end it decides the mode. The first refusal stops the reading, and the records gathered so far
 * are dropped.
 */
#include "Recording.h"

#include <fstream>
#include <algorithm>
#include <functional>
#include <istream>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "HexDigit.h"

namespace {

using Json = nlohmann::json;
using Record = Recording::Record;

// The longest record the tool writes is a few KiB (a report, a frame); the
// recording of days of a busy cycle is some hundred MiB.
constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;
constexpr std::size_t MAX_FILE_BYTES = std::size_t{256} << 20;
constexpr std::size_t READ_CHUNK_BYTES = 64 * 1024;

// An odd length or a character that HexDigit answers with a negative value gives nothing. An empty
// string is valid here and gives empty bytes, which Parse refuses with a reason of its own.
std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "4b" gives 4 * 16 + 11 = 75, the byte 'K'.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// One line as a record; the reason when it is none.
std::optional<Record> Parse(const std::string& text, std::string& problem, std::string& link) {
    // With exceptions off, broken JSON comes back as a discarded value, which is_object() turns
    // down like an array or a number.
    const Json object = Json::parse(text, nullptr, false);
    if (!object.is_object() || !object.contains("dir") || !object["dir"].is_string()) {
        problem = "not a record of the form {\"t\", \"dir\", ...}";
        return std::nullopt;
    }
    Record record;
    record.t = object.contains("t") && object["t"].is_number() ? object["t"].get<double>() : 0.0;
    const std::string dir = object["dir"].get<std::string>();
    if (dir == "set") {
        record.direction = Record::Direction::Set;
        record.baud = object.contains("baud") && object["baud"].is_number_integer() ? object["baud"].get<int>() : 0;
        // A set record names no link of its own; when it comes first it settles the link as
        // serial, so a later "hid" record is refused.
        link = link.empty() ? "serial" : link;
        return record;
    }
    if (dir != "out" && dir != "in") {
        problem = "\"dir\" is \"" + dir + "\", not \"out\", \"in\" or \"set\"";
        return std::nullopt;
    }
    record.direction = dir == "out" ? Record::Direction::Out : Record::Direction::In;
    const std::string recordLink = object.value("link", std::string());
    if (recordLink != "hid" && recordLink != "serial") {
        problem = "\"link\" is neither \"hid\" nor \"serial\"";
        return std::nullopt;
    }
    if (!link.empty() && link != recordLink) {
        problem = "a " + recordLink + " record in a recording of a " + link + " link";
        return std::nullopt;
    }
    link = recordLink;
    const std::optional<std::string> bytes =
        object.contains("bytes") && object["bytes"].is_string() ? FromHex(object["bytes"].get<std::string>())
                                                                : std::nullopt;
    if (!bytes) {
        problem = "\"bytes\" is no even number of hexadecimal digits";
        return std::nullopt;
    }
    if (bytes->empty()) {
        problem = "\"bytes\" is empty: a record holds the bytes of one transfer";
        return std::nullopt;
    }
    record.bytes = *bytes;
    record.report = object.value("report", false);
    return record;
}

// Hands each line and its number to `take` (false stops), reading no line
// past MAX_LINE_BYTES and no file past MAX_FILE_BYTES: a file that is no
// recording (/dev/zero, a disk image) is refused before it fills the memory.
bool ReadLines(std::istream& in, const std::filesystem::path& file,
               const std::function<bool(const std::string&, int)>& take, std::string& problem) {
    std::vector<char> chunk(READ_CHUNK_BYTES);
    std::string text;
    std::size_t total = 0;
    int line = 1;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, so gcount() tells how much
        // of the chunk is new.
        const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
        total += got.size();
        if (total > MAX_FILE_BYTES) {
            problem = file.string() + ": larger than " + std::to_string(MAX_FILE_BYTES >> 20) +
                      " MiB, more than a replay takes";
            return false;
        }
        for (std::size_t at = 0; at < got.size();) {
            // Without a newline find() gives npos, which min() cuts to the chunk's end: the piece
            // stays in `text` and the next chunk carries the line on.
            const std::size_t end = std::min(got.find('\n', at), got.size());
            text.append(got.substr(at, end - at));
            // Checked after each append, so `text` never outgrows the limit by more than one
            // chunk. A line of exactly 65536 bytes still passes.
            if (text.size() > MAX_LINE_BYTES) {
                problem = file.string() + ":" + std::to_string(line) + ": longer than " +
                          std::to_string(MAX_LINE_BYTES) + " bytes, which no record is";
                return false;
            }
            if (end == got.size()) {
                break;
            }
            if (!take(text, line++)) {
                return false;
            }
            text.clear();
            at = end + 1;
        }
    }
    if (in.bad()) {
        problem = file.string() + ": cannot be read";
        return false;
    }
    // A last line without a newline is still waiting in `text`; after a closing newline there is
    // nothing left to hand over.
    return text.empty() || take(text, line);
}

}  // namespace

std::optional<Recording> Recording::Load(const std::filesystem::path& file, std::string& problem) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = file.string() + ": cannot be read";
        return std::nullopt;
    }
    Recording recording;
    std::string link;
    const auto take = [&](const std::string& text, int line) {
        // Blank lines are skipped, but ReadLines has counted them, so the numbers in messages
        // match the file.
        if (text.empty()) {
            return true;
        }
        std::optional<Record> record = Parse(text, problem, link);
        if (!record) {
            problem = file.string() + ":" + std::to_string(line) + ": " + problem;
            return false;
        }
        record->line = line;
        // A device without report IDs delivers its input reports without one.
        if (record->report && record->direction == Record::Direction::In && recording.inputLength == 0) {
            // The first input report decides: 8 bytes give a length of 9. Parse lets no empty
            // bytes through, so 0 can stand for "not set yet".
            recording.inputLength = static_cast<int>(record->bytes.size()) + 1;
        }
        if (record->report && record->direction == Record::Direction::Out && recording.outputLength == 0) {
            recording.outputLength = static_cast<int>(record->bytes.size());
        }
        recording.records.push_back(std::move(*record));
        return true;
    };
    if (!ReadLines(in, file, take, problem)) {
        return std::nullopt;
    }
    if (recording.records.empty()) {
        problem = file.string() + ": no record";
        return std::nullopt;
    }
    // At least one record was parsed, so the link is settled by now.
    recording.mode = link == "hid" ? SimMode::Hid : SimMode::Serial;
    return recording;
}
