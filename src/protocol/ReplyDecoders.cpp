#include "protocol/ReplyDecoders.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "protocol/FirmwareVersionQuery.h"
#include "protocol/Q1Status.h"
#include "protocol/UpsRatings.h"

namespace {

constexpr const char* STATUS_FLAGS = "ups.status";

std::optional<double> Reading(const Q1Status& status, std::string_view variable) {
    const std::optional<double> load =
        status.loadPercent ? std::optional<double>(*status.loadPercent) : std::nullopt;
    const struct {
        std::string_view name;
        std::optional<double> value;
    } readings[] = {
        {"input.voltage", status.inputVoltage},
        {"input.voltage.fault", status.inputFaultVoltage},
        {"output.voltage", status.outputVoltage},
        {"ups.load", load},
        {"input.frequency", status.inputFrequency},
        {"battery.voltage", status.batteryVoltage},
        {"ups.temperature", status.temperature},
    };
    for (const auto& [name, value] : readings) {
        if (name == variable) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<DecodedReply> DecodeStatus(std::string_view reply, std::string& problem) {
    const std::optional<Q1Status> status = DecodeQ1(reply, problem);
    return status ? std::optional<DecodedReply>(Q1Values(*status)) : std::nullopt;
}

// The shortest text that reads back as the number.
std::string Shortest(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::optional<DecodedReply> DecodeRated(std::string_view reply, std::string& problem) {
    const std::optional<UpsRatings> ratings = DecodeRatings(reply, problem);
    if (!ratings) {
        return std::nullopt;
    }
    DecodedReply decoded;
    for (const auto& [name, value] : {std::pair{"input.voltage.nominal", ratings->ratedVoltage},
                                      {"input.current.nominal", ratings->ratedCurrent},
                                      {"battery.voltage.nominal", ratings->batteryVoltage},
                                      {"input.frequency.nominal", ratings->ratedFrequency}}) {
        decoded.values.push_back({name, Shortest(value), value});
    }
    return decoded;
}

// The version an FWV reply names, as ups.firmware.
std::optional<DecodedReply> DecodeFirmware(std::string_view reply, std::string& problem) {
    std::string version = FirmwareVersionQuery::VersionIn(reply, "FWV");
    if (version.empty()) {
        problem = "the reply names no firmware version";
        return std::nullopt;
    }
    DecodedReply decoded;
    decoded.values.push_back({"ups.firmware", std::move(version)});
    return decoded;
}

}  // namespace

DecodedReply Q1Values(const Q1Status& status) {
    DecodedReply decoded;
    for (auto& [name, text] : status.Variables()) {
        ReplyValue value{name, text, Reading(status, name)};
        if (name == STATUS_FLAGS) {
            value.flags = status.StatusFlags();
        }
        decoded.values.push_back(std::move(value));
    }
    return decoded;
}

const std::vector<ReplyDecoder>& ReplyDecoders() {
    static const std::vector<ReplyDecoder> decoders{
        {"Q1", DecodeStatus},
        {"F", DecodeRated},
        {"CF", DecodeRated},  // CF answers in F's form
        {"FWV", DecodeFirmware},
    };
    return decoders;
}

std::shared_ptr<const DecodedReply> DecodeReply(std::string_view command, std::string_view reply,
                                                std::string& problem) {
    const auto& decoders = ReplyDecoders();
    const auto row = std::find_if(decoders.begin(), decoders.end(),
                                  [command](const ReplyDecoder& decoder) { return command == decoder.command; });
    if (row == decoders.end()) {
        return nullptr;
    }
    std::optional<DecodedReply> decoded = row->decode(reply, problem);
    return decoded ? std::make_shared<const DecodedReply>(std::move(*decoded)) : nullptr;
}
