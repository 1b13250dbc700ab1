// The Prometheus file in the process: names with their prefix and base
// units, the labels that survive a replug, up and the last success in every
// file, and the time of the last success carried over while a unit is down.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "PrometheusText.h"
#include "cli/PrometheusFile.h"
#include "dialog/ExchangeReport.h"
#include "protocol/ReplyDecoders.h"

namespace {

using Clock = PrometheusFile::Clock;

// Samples are looked up by their whole series text, so the order of the labels and their quoting
// have to match what the file writes.
const std::string LABELS = R"(model="TR3000",serial="SN-7",port="1-2.3")";
// Milliseconds since the epoch; the file shows them as seconds with a fraction, 1765950000.123.
const Clock::time_point WHEN = Clock::time_point(std::chrono::milliseconds(1765950000123));

std::shared_ptr<const DecodedReply> Decoded(const std::string& reply) {
    std::string problem;
    std::shared_ptr<const DecodedReply> status = DecodeReply("Q1", reply, problem);
    EXPECT_TRUE(status != nullptr) << problem;
    return status;
}

PrometheusFile::Unit Answering(const std::string& reply) {
    PrometheusFile::Unit unit;
    unit.model = "TR3000";
    unit.serial = "SN-7";
    unit.port = "1-2.3";
    unit.up = true;
    unit.success = WHEN;
    unit.status = Decoded(reply);
    return unit;
}

PrometheusFile::Unit Down(std::string model = "TR3000", std::string serial = {}, std::string port = {},
                          std::string device = {}) {
    PrometheusFile::Unit unit;
    unit.model = std::move(model);
    unit.serial = std::move(serial);
    unit.port = std::move(port);
    unit.device = std::move(device);
    return unit;
}

// Each parse error becomes a failure shown with the whole text; the samples are returned all the
// same, so that the caller can go on to check values.
PrometheusText Checked(const std::string& text) {
    PrometheusText parsed = PrometheusText::Parse(text);
    for (const std::string& error : parsed.errors) {
        ADD_FAILURE() << error << "\n" << text;
    }
    return parsed;
}

TEST(PrometheusFileTest, EveryVariableHasItsPrefixedNameAndBaseUnit) {
    // b7 utility fail, b4 UPS failed, b0 beeper on.
    const PrometheusText parsed =
        Checked(PrometheusFile::Text({Answering("(208.4 140.0 230.1 057 49.9 2.05 31.5 10010001\r")}, ""));
    const struct {
        std::string series;
        double value;
    } cases[] = {
        {"brevantolemory_up{" + LABELS + "}", 1},
        {"brevantolemory_last_success_timestamp_seconds{" + LABELS + "}", 1765950000.123},
        {"brevantolemory_input_voltage_volts{" + LABELS + "}", 208.4},
        {"brevantolemory_input_voltage_fault_volts{" + LABELS + "}", 140.0},
        {"brevantolemory_output_voltage_volts{" + LABELS + "}", 230.1},
        {"brevantolemory_ups_load_ratio{" + LABELS + "}", 0.57},
        {"brevantolemory_input_frequency_hertz{" + LABELS + "}", 49.9},
        {"brevantolemory_battery_voltage_volts{" + LABELS + "}", 2.05},
        {"brevantolemory_ups_temperature_celsius{" + LABELS + "}", 31.5},
        {"brevantolemory_ups_status{" + LABELS + ",flag=\"OB\"}", 1},
        {"brevantolemory_ups_status{" + LABELS + ",flag=\"OL\"}", 0},
        {"brevantolemory_ups_status{" + LABELS + ",flag=\"ALARM\"}", 1},
        {"brevantolemory_ups_alarm{" + LABELS + "}", 1},
        {"brevantolemory_ups_beeper_enabled{" + LABELS + "}", 1},
        {"brevantolemory_ups_info{" + LABELS + ",type=\"online\",firmware=\"\"}", 1},
    };
    for (const auto& [series, value] : cases) {
        ASSERT_EQ(parsed.samples.count(series), 1U) << series;
        EXPECT_DOUBLE_EQ(parsed.samples.at(series), value) << series;
    }
    for (const auto& [series, value] : parsed.samples) {
        EXPECT_EQ(series.rfind("brevantolemory_", 0), 0U) << series;
        EXPECT_EQ(series.find("hidraw"), std::string::npos) << series;
        EXPECT_EQ(series.find("value="), std::string::npos) << "a value as a label: " << series;
    }
    // up, last success, the readings, status, alarm, beeper, info and the four nominal values.
    EXPECT_EQ(parsed.types.size(), 2 + PrometheusFile::Metrics().size() + 4 + 4);
}

// The beeper and the alarm are 0 or 1 on one series each: a change never
// leaves a series of the value before behind.
TEST(PrometheusFileTest, ABeeperOrAlarmThatChangesKeepsItsSeries) {
    const PrometheusText on = Checked(PrometheusFile::Text({Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00011001\r")}, ""));
    const PrometheusText off = Checked(PrometheusFile::Text({Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001000\r")}, ""));
    std::vector<std::string> onSeries;
    std::vector<std::string> offSeries;
    for (const auto& [series, value] : on.samples) {
        onSeries.push_back(series);
    }
    for (const auto& [series, value] : off.samples) {
        offSeries.push_back(series);
    }
    EXPECT_EQ(onSeries, offSeries);
    for (const auto& [name, first, second] : {std::tuple{"brevantolemory_ups_beeper_enabled{" + LABELS + "}", 1, 0},
                                              {"brevantolemory_ups_alarm{" + LABELS + "}", 1, 0},
                                              {"brevantolemory_ups_status{" + LABELS + ",flag=\"ALARM\"}", 1, 0}}) {
        EXPECT_EQ(on.samples.at(name), first) << name;
        EXPECT_EQ(off.samples.at(name), second) << name;
    }
}

// FWV's version goes to the info series, the rated values of an F-form reply
// (to F or CF) to the nominal gauges; refusals and other forms change nothing.
TEST(PrometheusFileTest, FirmwareAndRatedValuesComeFromTheirReplies) {
    PrometheusFile::Unit unit = Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
    const auto exchange = [&unit](const std::string& command, const std::string& reply, bool answered = true) {
        PrometheusFile::TakeExchange(unit, ExchangeOf(command, answered, reply));
    };
    exchange("FWV", "(FWV 04.00.07\r");
    exchange("FWV", "NAK\r");
    exchange("CF", "#230.0 004 048.0 50.0\r");
    exchange("F", "#garbled\r");
    exchange("V", "(V 02.10\r");
    exchange("F", "#120.0 008 024.0 60.0\r", false);  // no whole reply came
    const PrometheusText parsed = Checked(PrometheusFile::Text({unit}, ""));
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_info{" + LABELS + ",type=\"offline / line interactive\",firmware=\"04.00.07\"}"), 1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_voltage_nominal_volts{" + LABELS + "}"), 230);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_current_nominal_amperes{" + LABELS + "}"), 4);
    EXPECT_EQ(parsed.samples.at("brevantolemory_battery_voltage_nominal_volts{" + LABELS + "}"), 48);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_frequency_nominal_hertz{" + LABELS + "}"), 50);

    unit.up = false;  // down: no reading, nor what it told of itself, outlives it
    unit.success.reset();
    unit.status.reset();
    EXPECT_EQ(Checked(PrometheusFile::Text({unit}, "")).samples.size(), 2U);
}

// Units that nothing else tells apart (two entries of one model that did not
// open, one unit by two nodes) take the entry's index or the node, and a
// sample of the file before is carried to one unit only.
TEST(PrometheusFileTest, EverySeriesIsInTheFileOnce) {
    const std::string bare = R"(model="TR3000",serial="",port="")";
    const std::string first = bare + R"(,device="0")";
    const std::string second = bare + R"(,device="1")";
    const struct {
        const char* what;
        std::string previous;
        double firstSuccess;
        double secondSuccess;
    } cases[] = {
        {"no file before", "", 0, 0},
        {"one sample without a device", "brevantolemory_last_success_timestamp_seconds{" + bare + "} 1600000000\n",
         1600000000, 0},
        {"each unit's own sample",
         "brevantolemory_last_success_timestamp_seconds{" + second + "} 1700000000.5\n"
         "brevantolemory_last_success_timestamp_seconds{" + first + "} 1600000000\n",
         1600000000, 1700000000.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrometheusText parsed = Checked(PrometheusFile::Text(
            {Down("TR3000", {}, {}, "0"), Down("TR3000", {}, {}, "1"), Down("TR3000", "SN-9", {}, "2")}, c.previous));
        EXPECT_EQ(parsed.samples.at("brevantolemory_up{" + first + "}"), 0);
        EXPECT_EQ(parsed.samples.at("brevantolemory_up{" + second + "}"), 0);
        EXPECT_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds{" + first + "}"), c.firstSuccess);
        EXPECT_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds{" + second + "}"), c.secondSuccess);
        // A serial number tells the third apart by itself.
        EXPECT_EQ(parsed.samples.at(R"(brevantolemory_up{model="TR3000",serial="SN-9",port=""})"), 0);
        EXPECT_EQ(parsed.samples.size(), 6U);
    }
}

// The admin's name is a label of every sample, and a series of another name
// is not carried over.
TEST(PrometheusFileTest, TheNameGivenLabelsEverySeries) {
    PrometheusFile::Unit named = Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
    named.name = "rack \"B\"";
    const std::string labels = LABELS + R"(,name="rack \"B\"")";
    const std::string text = PrometheusFile::Text({named}, "");
    const PrometheusText parsed = Checked(text);
    for (const auto& [series, value] : parsed.samples) {
        EXPECT_NE(series.find(labels), std::string::npos) << series;
    }
    PrometheusFile::Unit renamed = Down("TR3000");
    renamed.name = "rack C";
    EXPECT_EQ(Checked(PrometheusFile::Text({renamed}, text))
                  .samples.at(R"(brevantolemory_last_success_timestamp_seconds{model="TR3000",serial="",port="",name="rack C"})"),
              0);
}

TEST(PrometheusFileTest, LoadIsARatioFromZeroToOne) {
    // 125 gives 1.25: an overload is passed on and not clamped to 1. Only the first pair names its
    // type, which the braces after it take over.
    for (const auto& [field, ratio] : {std::pair{"000", 0.0}, {"021", 0.21}, {"100", 1.0}, {"125", 1.25}}) {
        const std::string reply = std::string("(230.0 230.0 230.0 ") + field + " 50.0 2.27 25.0 00001001\r";
        const PrometheusText parsed = Checked(PrometheusFile::Text({Answering(reply)}, ""));
        EXPECT_DOUBLE_EQ(parsed.samples.at("brevantolemory_ups_load_ratio{" + LABELS + "}"), ratio) << field;
    }
}

// A unit that cannot be reached still has up and its last success, and no
// made-up readings; whatever was known of it before is kept from the file.
TEST(PrometheusFileTest, AUnitThatIsDownKeepsItsSeriesAndLastSuccessFromTheFileBefore) {
    const std::string before = PrometheusFile::Text({Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r")}, "");
    // An empty serial number or port matches any in the file before, and the labels found there
    // are taken over with the time. One that is known has to agree: SN-8 against SN-7 keeps its
    // own labels and starts at 0, as does another model. The last file breaks off inside its
    // labels and counts as no file.
    const struct {
        const char* what;
        PrometheusFile::Unit unit;
        std::string previous;
        std::string labels;
        double lastSuccess;
    } cases[] = {
        {"no file before", Down(), "", R"(model="TR3000",serial="",port="")", 0},
        {"the same model", Down(), before, LABELS, 1765950000.123},
        {"the same serial number", Down("TR3000", "SN-7"), before, LABELS, 1765950000.123},
        {"another serial number", Down("TR3000", "SN-8"), before, R"(model="TR3000",serial="SN-8",port="")", 0},
        {"another port", Down("TR3000", {}, "1-4"), before, R"(model="TR3000",serial="",port="1-4")", 0},
        {"another model", Down("TR1500"), before, R"(model="TR1500",serial="",port="")", 0},
        {"a file that is not ours", Down(), "brevantolemory_last_success_timestamp_seconds{model=\"TR3000\" 5\n\x01",
         R"(model="TR3000",serial="",port="")", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = PrometheusFile::Text({c.unit}, c.previous);
        const PrometheusText parsed = Checked(text);
        EXPECT_EQ(parsed.samples.at("brevantolemory_up{" + c.labels + "}"), 0);
        EXPECT_DOUBLE_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds{" + c.labels + "}"),
                         c.lastSuccess);
        // Just up and the last success: a reading left in would pass off an old value as a current
        // one.
        EXPECT_EQ(parsed.samples.size(), 2U) << text;
    }
}

// Models and serial numbers come from the device list and the device: any
// byte may be in them, and the file stays valid and carries them over.
TEST(PrometheusFileTest, LabelValuesAreEscapedUtf8AndSurviveACarryOver) {
    PrometheusFile::Unit odd = Answering("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
    // Quote, backslash and newline are the characters a label value has to escape, and 0xE9 is not
    // valid UTF-8 here. It is read as Latin-1 and written as é.
    odd.model = "TR\"30\\00\nK\xE9";
    // Comma, equals sign, quote and brace would end the value early for a reader that splits the
    // labels without minding quotes.
    odd.serial = "S,N=\"}";
    const std::string labels = R"(model="TR\"30\\00\nKé",serial="S,N=\"}",port="1-2.3")";
    const std::string first = PrometheusFile::Text({odd}, "");
    EXPECT_EQ(Checked(first).samples.at("brevantolemory_up{" + labels + "}"), 1);

    // Only the raw model is given, so it has to match the escaped form in the first file; serial
    // number and port then come from there. The TR1500 beside it must not pick them up.
    PrometheusFile::Unit down = Down(odd.model);
    const PrometheusText second = Checked(PrometheusFile::Text({down, Down("TR1500")}, first));
    EXPECT_DOUBLE_EQ(second.samples.at("brevantolemory_last_success_timestamp_seconds{" + labels + "}"),
                     1765950000.123);
    EXPECT_EQ(second.samples.at(R"(brevantolemory_up{model="TR1500",serial="",port=""})"), 0);
}

}  // namespace
