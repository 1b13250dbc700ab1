/*
 * Builds the whole metrics text from the units of a run and replaces the file with it. Write reads
 * the old file first, and Text takes from it the last-success time and the labels of units that
 * did not answer in this run. The labels of every unit are settled before the first sample is
 * written, because all families share them. Each Family then writes its header and one block of
 * samples into a common stream. TakeExchange fills in a unit's firmware and ratings beforehand,
 * from the replies of the run.
 */
#include "cli/PrometheusFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/FileRead.h"
#include "base/ReplacingFile.h"
#include "cli/EventJson.h"
#include "cli/Q1Variables.h"
#include "dialog/DeviceSession.h"
#include "protocol/Q1Status.h"

namespace {

constexpr const char* PREFIX = "brevantolemory_";
constexpr const char* UP = "brevantolemory_up";
constexpr const char* LAST_SUCCESS = "brevantolemory_last_success_timestamp_seconds";
constexpr const char* INFO = "brevantolemory_ups_info";
constexpr const char* BEEPER_ENABLED = "brevantolemory_ups_beeper_enabled";
constexpr const char* STATUS = "ups.status";
constexpr const char* ALARM = "ups.alarm";
constexpr const char* TYPE = "ups.type";
constexpr const char* BEEPER = "ups.beeper.status";
constexpr const char* FIRMWARE = "ups.firmware";
// A file larger than this is not one of ours: its times are not carried over.
constexpr std::size_t PREVIOUS_MOST_BYTES = 4 * 1024 * 1024;

// Label values are UTF-8; the tool's texts are 8-bit, read as ISO 8859-1.
std::string LabelValue(const std::string& bytes) {
    std::string escaped;
    for (const char c : EventJson::TextOf(bytes)) {
        // A bare quote would end the value early and a bare newline would split the sample line.
        // ParseLabels and the line-by-line reading of the old file both count on this escaping.
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Accepts a text only when strtod consumes all of it and the result is finite: "12.5" passes,
// while an empty text, "12.5V", "inf" and "nan" give nothing.
std::optional<double> Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, and it
// ignores the locale, so the decimal sign stays a point.
std::string Shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// Works in whole milliseconds to avoid rounding through a double: 1700000000005 ms becomes
// "1700000000.005", where the padding to three digits keeps the zeros.
std::string Seconds(PrometheusFile::Clock::time_point time) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return buffer;
}


// The table wins, since its names carry a unit suffix that can't be derived. Other variables get
// the prefix and underscores for dots, so ups.status becomes brevantolemory_ups_status.
std::string MetricName(const std::string& variable) {
    for (const PrometheusFile::Metric& metric : PrometheusFile::Metrics()) {
        if (variable == metric.variable) {
            return metric.name;
        }
    }
    if (variable == BEEPER) {
        return BEEPER_ENABLED;
    }
    std::string name = PREFIX + variable;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Variables outside the table count as being in their base unit already, hence the factor 1.
double Scale(const std::string& variable) {
    for (const PrometheusFile::Metric& metric : PrometheusFile::Metrics()) {
        if (variable == metric.variable) {
            return metric.scale;
        }
    }
    return 1;
}

// The rated values of an F-form reply, as gauges.
struct Rating {
    const char* variable;
    const char* name;
};
const Rating RATINGS[] = {
    {"input.voltage.nominal", "brevantolemory_input_voltage_nominal_volts"},
    {"input.current.nominal", "brevantolemory_input_current_nominal_amperes"},
    {"battery.voltage.nominal", "brevantolemory_battery_voltage_nominal_volts"},
    {"input.frequency.nominal", "brevantolemory_input_frequency_nominal_hertz"},
};

// A unit's labels as they stand in a sample, each value escaped.
struct SeriesLabels {
    std::string model;
    std::string serial;
    std::string port;
    std::string name;
    // Stays empty unless a carried sample had it or TellApart needs it to keep two series
    // distinct.
    std::string device;

    // Model, serial and port are written even when empty, name and device only when set. The text
    // also serves as the identity by which TellApart finds units with equal labels, so its order
    // and content must be the same for every unit.
    std::string Text() const {
        std::string text = "model=\"" + model + "\",serial=\"" + serial + "\",port=\"" + port + "\"";
        if (!name.empty()) {
            text += ",name=\"" + name + "\"";
        }
        if (!device.empty()) {
            text += ",device=\"" + device + "\"";
        }
        return text;
    }
};

SeriesLabels LabelsOf(const PrometheusFile::Unit& unit) {
    return {LabelValue(unit.model), LabelValue(unit.serial), LabelValue(unit.port), LabelValue(unit.name), {}};
}

// Writes the HELP and TYPE lines on construction and one line per sample after that. The text
// format wants a family's lines together, so all samples of one family must be written before the
// next Family is made on the same stream. A family without samples still leaves its two header
// lines.
class Family {
public:
    Family(std::ostringstream& out, std::string name, const std::string& help)
        : m_out(out), m_name(std::move(name)) {
        m_out << "# HELP " << m_name << " " << help << "\n"
              << "# TYPE " << m_name << " gauge\n";
    }
    // The labels go out as they are, so callers escape them first. extraLabel is either empty or
    // begins with its own comma.
    void Sample(const std::string& labels, const std::string& extraLabel, const std::string& value) {
        m_out << m_name << "{" << labels << extraLabel << "} " << value << "\n";
    }

private:
    std::ostringstream& m_out;
    std::string m_name;
};

void StatusSamples(Family& family, const std::string& labels, const std::vector<std::string>& flags) {
    // Goes through the known flags rather than those set, so a flag that clears turns to 0 instead
    // of its series vanishing. A flag that is not among the known ones gets no sample.
    for (const std::string& flag : Q1Status::KnownFlags()) {
        const bool set = std::find(flags.begin(), flags.end(), flag) != flags.end();
        family.Sample(labels, ",flag=\"" + LabelValue(flag) + "\"", set ? "1" : "0");
    }
}

// A Q1 variable's samples; texts other than the flags go to the info series.
void VariableSamples(Family& family, const std::string& variable, const std::string& labels,
                     const DecodedReply& status) {
    const ReplyValue* value = status.Find(variable);
    // This test comes before the one for a missing value, because a status without the alarm
    // variable means 0 here, whereas any other missing variable gets no sample.
    if (variable == ALARM) {
        family.Sample(labels, "", value != nullptr ? "1" : "0");
    } else if (value == nullptr) {
        return;
    } else if (variable == STATUS) {
        StatusSamples(family, labels, value->flags);
    } else if (variable == BEEPER) {
        family.Sample(labels, "", value->text == "enabled" ? "1" : "0");
    } else if (value->number) {
        // In its base unit already, the number as the reply gave it.
        const double scale = Scale(variable);
        // A factor of 1 keeps the reply's own digits. A load of 50 has the factor 0.01 and is
        // written as 0.5.
        family.Sample(labels, "", scale == 1 ? value->text : Shortest(*value->number * scale));
    }
}

// The last-success samples of a file written before: their label texts
// (name -> value, as escaped in the file) and values.
struct PreviousSuccess {
    std::map<std::string, std::string> labels;
    std::string value;
};

// `model="a",serial="b\"c"` into its names and (escaped) values; nothing when malformed.
std::optional<std::map<std::string, std::string>> ParseLabels(const std::string& text) {
    // Each round takes one name="value" pair and steps over the comma after it. An empty text
    // gives an empty map, which is not the same as the nothing returned for a malformed one.
    std::map<std::string, std::string> labels;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find("=\"", at);
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        const std::string name = text.substr(at, equals - at);
        std::size_t end = equals + 2;
        while (end < text.size() && text[end] != '"') {
            // A backslash takes the next character with it, so the quote in b\"c does not end the
            // value. If the text ends in a backslash, end passes the size, which is why the check
            // below uses >= and not ==.
            end += text[end] == '\\' ? 2 : 1;
        }
        if (end >= text.size()) {
            return std::nullopt;
        }
        // The value is kept escaped, so it can be compared with SeriesLabels fields and written
        // out again without another round of escaping.
        labels[name] = text.substr(equals + 2, end - equals - 2);
        at = end + 1;
        if (at < text.size() && text[at] != ',') {
            return std::nullopt;
        }
        at += at < text.size() ? 1 : 0;
    }
    return labels;
}

std::vector<PreviousSuccess> PreviousSuccesses(const std::string& previous) {
    std::vector<PreviousSuccess> found;
    // Built in place: GCC 12 misjudges a temporary's size in `string + "{"`.
    std::string head(LAST_SUCCESS);
    // With the brace included, the HELP and TYPE lines and any longer metric name sharing this
    // beginning are passed over.
    head += '{';
    std::istringstream lines(previous);
    std::string line;
    while (std::getline(lines, line)) {
        // Searched from the right, as a label value may itself contain "} " while the number after
        // the labels does not.
        const std::size_t close = line.rfind("} ");
        if (line.rfind(head, 0) != 0 || close == std::string::npos) {
            continue;
        }
        const std::string value = line.substr(close + 2);
        const auto labels = ParseLabels(line.substr(head.size(), close - head.size()));
        // A line with broken labels, or a value that is not a finite number of at least 0, is
        // dropped by itself; the other lines still count. The value stays text, so a carried time
        // is written back digit for digit.
        if (labels && Number(value) && *Number(value) >= 0) {
            found.push_back({*labels, value});
        }
    }
    return found;
}

// A unit that did not answer keeps the series it had: the first sample not
// taken yet of the same model and name whose serial, port and device agree
// with what is known of the unit.
const PreviousSuccess* Carried(const SeriesLabels& unit, const std::string& device,
                               const std::vector<PreviousSuccess>& previous, std::vector<bool>& taken) {
    // A label the sample does not have reads as empty, the same as one that is not known of the
    // unit.
    const auto value = [](const PreviousSuccess& sample, const char* name) {
        const auto it = sample.labels.find(name);
        return it == sample.labels.end() ? std::string() : it->second;
    };
    // An empty known value agrees with anything: a unit that could not be reached may have no
    // serial to offer, and must still find its old series. Model and name get no such leeway below
    // and have to be equal.
    const auto agrees = [](const std::string& found, const std::string& known) {
        return known.empty() || found == known;
    };
    for (std::size_t i = 0; i < previous.size(); ++i) {
        const PreviousSuccess& sample = previous[i];
        const std::string sampleDevice = value(sample, "device");
        if (!taken[i] && value(sample, "model") == unit.model && value(sample, "name") == unit.name &&
            agrees(value(sample, "serial"), unit.serial) && agrees(value(sample, "port"), unit.port) &&
            (sampleDevice.empty() || sampleDevice == device)) {
            // Marking the sample keeps two silent units with the same labels from claiming one
            // series; the second goes on to the next match or gets none.
            taken[i] = true;
            return &sample;
        }
    }
    return nullptr;
}

// Units whose labels are the same take the label device as well.
void TellApart(std::vector<SeriesLabels>& labels, const std::vector<PrometheusFile::Unit>& units) {
    // All uses are counted before any label changes. If two units share a text, both counts read 2
    // and both get the label device, not just the second one. A device taken over from a carried
    // sample is left as it was.
    std::map<std::string, int> uses;
    for (const SeriesLabels& unit : labels) {
        ++uses[unit.Text()];
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (uses[labels[i].Text()] > 1 && labels[i].device.empty()) {
            labels[i].device = LabelValue(units[i].device);
        }
    }
}

void InfoSamples(std::ostringstream& out, const std::vector<PrometheusFile::Unit>& units,
                 const std::vector<SeriesLabels>& labels) {
    Family info(out, INFO, "1 for every unit that answered, its model and serial number, its type and firmware as it "
                           "tells them (Q1, FWV)");
    for (std::size_t i = 0; i < units.size(); ++i) {
        const PrometheusFile::Unit& unit = units[i];
        // A unit that answered but has neither a status nor a firmware gets no info sample. With
        // only one of the two, the other label is written empty.
        if (!unit.up || (!unit.status && unit.firmware.empty())) {
            continue;
        }
        const ReplyValue* type = unit.status ? unit.status->Find(TYPE) : nullptr;
        info.Sample(labels[i].Text(),
                    ",type=\"" + LabelValue(type != nullptr ? type->text : std::string()) + "\",firmware=\"" +
                        LabelValue(unit.firmware) + "\"",
                    "1");
    }
}

void RatingSamples(std::ostringstream& out, const std::vector<PrometheusFile::Unit>& units,
                   const std::vector<SeriesLabels>& labels) {
    for (const Rating& rating : RATINGS) {
        Family family(out, rating.name, std::string(rating.variable) + " of the UPS, from its reply to F (or CF)");
        for (std::size_t i = 0; i < units.size(); ++i) {
            // A rating the reply lacks gives no sample, rather than a 0 that would look like a
            // real rated value.
            const std::optional<double> value = units[i].ratings ? units[i].ratings->Number(rating.variable) : std::nullopt;
            if (units[i].up && value) {
                family.Sample(labels[i].Text(), "", Shortest(*value));
            }
        }
    }
}

}  // namespace

const std::vector<PrometheusFile::Metric>& PrometheusFile::Metrics() {
    static const std::vector<Metric> metrics{
        {"input.voltage", "brevantolemory_input_voltage_volts", 1},
        {"input.voltage.fault", "brevantolemory_input_voltage_fault_volts", 1},
        {"output.voltage", "brevantolemory_output_voltage_volts", 1},
        {"ups.load", "brevantolemory_ups_load_ratio", 0.01},
        {"input.frequency", "brevantolemory_input_frequency_hertz", 1},
        {"battery.voltage", "brevantolemory_battery_voltage_volts", 1},
        {"ups.temperature", "brevantolemory_ups_temperature_celsius", 1},
    };
    return metrics;
}

// Later exchanges overwrite what earlier ones told. A reply that has the firmware variable is
// never also taken for ratings.
void PrometheusFile::TakeExchange(Unit& unit, const ExchangeEvent& exchange) {
    if (!exchange.decoded) {
        return;
    }
    if (const ReplyValue* firmware = exchange.decoded->Find(FIRMWARE)) {
        unit.firmware = firmware->text;
    } else if (exchange.decoded->Number(RATINGS[0].variable)) {
        unit.ratings = exchange.decoded;
    }
}

std::optional<std::string> PrometheusFile::SerialPort(const DeviceEntry& entry, const ComPortMap& ports,
                                                      const std::string& path) {
    // As "Open Device" tells them apart: HID first.
    if (DeviceSession::IsHidEntry(entry) || !DeviceSession::IsComEntry(entry)) {
        return std::nullopt;
    }
    // A path given for the run wins over the COM port's entry in the device list.
    return path.empty() ? ComPortDevice(ports, DeviceSession::ComPortNumber(entry.interfaceName)) : path;
}

std::string PrometheusFile::Text(const std::vector<Unit>& units, const std::string& previous) {
    const std::vector<PreviousSuccess> before = PreviousSuccesses(previous);
    std::vector<bool> taken(before.size(), false);
    std::vector<SeriesLabels> labels;
    std::vector<std::string> successes;
    for (const Unit& unit : units) {
        SeriesLabels own = LabelsOf(unit);
        // Only a unit without a success in this run looks for an old sample. The device is escaped
        // first, since the labels of the file are compared in escaped form.
        const PreviousSuccess* carried =
            unit.success ? nullptr : Carried(own, LabelValue(unit.device), before, taken);
        if (carried != nullptr) {
            // All three labels are taken from the sample, even those it lacks, which become empty.
            // Keeping a newly learned port or serial here would start a second series for the same
            // unit.
            for (auto [name, field] : {std::pair{"serial", &SeriesLabels::serial}, {"port", &SeriesLabels::port},
                                       {"device", &SeriesLabels::device}}) {
                const auto it = carried->labels.find(name);
                own.*field = it == carried->labels.end() ? std::string() : it->second;
            }
        }
        labels.push_back(std::move(own));
        // The time of this run comes first, then the carried one, and 0 when there is neither.
        // labels, successes and units share one index from here on.
        successes.push_back(unit.success ? Seconds(*unit.success) : carried != nullptr ? carried->value : "0");
    }
    // Has to wait until every unit has its final labels, carried ones included, and has to come
    // before the first sample, so that a unit looks the same in all families.
    TellApart(labels, units);
    std::ostringstream out;
    Family up(out, UP, "1 when the unit answered, 0 when it could not be reached or did not answer");
    for (std::size_t i = 0; i < units.size(); ++i) {
        up.Sample(labels[i].Text(), "", units[i].up ? "1" : "0");
    }
    Family lastSuccess(out, LAST_SUCCESS, "When the unit last answered (Unix time; 0: never)");
    for (std::size_t i = 0; i < units.size(); ++i) {
        lastSuccess.Sample(labels[i].Text(), "", successes[i]);
    }
    // The families are the outer loop and the units the inner one, which keeps the samples of one
    // metric together under its header.
    for (const std::string& variable : Q1VariableNames()) {
        if (variable == TYPE) {
            continue;  // in the info series
        }
        Family family(out, MetricName(variable), variable + " of the UPS, from its reply to Q1");
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i].status) {  // nothing decoded: no samples rather than made-up ones
                VariableSamples(family, variable, labels[i].Text(), *units[i].status);
            }
        }
    }
    InfoSamples(out, units, labels);
    RatingSamples(out, units, labels);
    return out.str();
}

bool PrometheusFile::Write(const std::filesystem::path& file, const std::vector<Unit>& units, std::string& problem) {
    // No file before, or one that is not ours to read: no times to carry over.
    int error = 0;
    // The old content must be read before the file is replaced. A failed read does not stop the
    // write; units that did not answer then show 0 as their last success.
    const std::string previous = ReadRegularFile(file, PREVIOUS_MOST_BYTES, error).value_or(std::string());
    return ReplacingFile::Write(file, Text(units, previous), ReplacingFile::Durability::Synced, problem);
}
