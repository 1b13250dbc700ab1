/*
 * Builds the JSON object of a firmware summary from the outside in: Of writes the file's fields,
 * UpdateObject those of each update, TransferObject those of each transfer. A fault of the file or
 * of an update ends its object early, so a reader has to look at "fault" before the later keys.
 * ordered_json keeps the order of insertion, so the order of the statements is the order of the
 * keys in the output.
 */
#include "cli/SummaryJson.h"

#include <cmath>

#include "base/Crc32.h"
#include "cli/EventJson.h"

namespace {

using Json = nlohmann::ordered_json;
using Summary = FirmwareSummary;

// For optional numbers and flags; optional texts go through TextOrNull, which converts their bytes
// first.
template <typename Value>
Json OrNull(const std::optional<Value>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Seconds to the millisecond: the figures are estimates.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(EventJson::TextOf(*text)) : Json(nullptr);
}

Json Ranges(const std::vector<Summary::Range>& ranges) {
    Json list = Json::array();
    for (const Summary::Range& range : ranges) {
        // Pairs that start with a string become an object: a range from 0x100 to 0x1FF gives first
        // 256 and last 511.
        list.push_back({{"first", range.first}, {"last", range.last}});
    }
    return list;
}

// Optional values stay in the object as null, so a transfer has the same keys in every case. A
// time of 1.23456 s is written as 1.235.
Json TransferObject(const Summary::Transfer& transfer) {
    return {{"protect_section", OrNull(transfer.protectSection)},
            {"rows_sent", transfer.rowsSent},
            {"rows_skipped", transfer.rowsSkipped},
            {"rows_not_reached", transfer.rowsNotReached},
            {"stop_address", OrNull(transfer.stopAddress)},
            {"left_out", Ranges(transfer.leftOut)},
            {"frames", transfer.frames},
            {"frame_bytes", transfer.frameBytes},
            {"crc32", Crc32::Text(transfer.crc32)},
            {"expected_s", Milliseconds(transfer.expectedSeconds)},
            {"bound_s", Milliseconds(transfer.boundSeconds)}};
}

Json UpdateObject(const Summary::Update& update) {
    Json object{{"update", update.transfer->name},
                {"model", EventJson::TextOf(update.model)},
                {"fault", TextOrNull(update.fault)}};
    // A faulted update ends here, with its name, model and fault but no "transfers" key, not even
    // an empty list.
    if (update.fault) {
        return object;
    }
    object["row_size"] = update.rowSize;
    object["rows"] = update.rows;
    object["image_bytes"] = update.imageBytes;
    object["image_crc32"] = Crc32::Text(update.imageCrc32);
    Json transfers = Json::array();
    for (const Summary::Transfer& transfer : update.transfers) {
        transfers.push_back(TransferObject(transfer));
    }
    object["transfers"] = std::move(transfers);
    return object;
}

}  // namespace

Json SummaryJson::Of(const Summary& summary) {
    Json object{{"file", EventJson::TextOf(summary.path)},
                {"usable", summary.Usable()},
                {"fault", TextOrNull(summary.fault)},
                {"lines", summary.lines}};
    // The line count is already in the object, so it is told for a faulted file too.
    if (summary.fault) {
        return object;
    }
    Json records = Json::object();
    for (std::size_t type = 0; type < summary.records.size(); ++type) {
        // The index is the record type: 20 at index 1 becomes "S1": 20. Types without records stay
        // in with 0, while the text summary leaves them out.
        records["S" + std::to_string(type)] = summary.records[type];
    }
    object["bad_records"] = TextOrNull(summary.badRecords);
    object["header"] = EventJson::TextOf(summary.header);
    object["records"] = std::move(records);
    object["ranges"] = Ranges(summary.ranges);
    object["data_bytes"] = summary.dataBytes;
    object["fixed_row"] = summary.fixedRow;
    Json updates = Json::array();
    for (const Summary::Update& update : summary.updates) {
        updates.push_back(UpdateObject(update));
    }
    object["updates"] = std::move(updates);
    return object;
}
