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
#include "protocol/Q1Status.h"

namespace {

constexpr const char* PREFIX = "brevantolemory_";
constexpr const char* UP = "brevantolemory_up";
constexpr const char* LAST_SUCCESS = "brevantolemory_last_success_timestamp_seconds";
constexpr const char* STATUS = "ups.status";
constexpr const char* ALARM = "ups.alarm";
// A file larger than this is not one of ours: its times are not carried over.
constexpr std::size_t PREVIOUS_MOST_BYTES = 4 * 1024 * 1024;

// Label values are UTF-8; the tool's texts are 8-bit, read as ISO 8859-1.
std::string LabelValue(const std::string& bytes) {
    std::string escaped;
    for (const char c : EventJson::TextOf(bytes)) {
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

std::optional<double> Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string Shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

std::string Seconds(PrometheusFile::Clock::time_point time) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return buffer;
}



std::string MetricName(const std::string& variable) {
    for (const PrometheusFile::Metric& metric : PrometheusFile::Metrics()) {
        if (variable == metric.variable) {
            return metric.name;
        }
    }
    std::string name = PREFIX + variable;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

double Scale(const std::string& variable) {
    for (const PrometheusFile::Metric& metric : PrometheusFile::Metrics()) {
        if (variable == metric.variable) {
            return metric.scale;
        }
    }
    return 1;
}

class Family {
public:
    Family(std::ostringstream& out, std::string name, const std::string& help)
        : m_out(out), m_name(std::move(name)) {
        m_out << "# HELP " << m_name << " " << help << "\n"
              << "# TYPE " << m_name << " gauge\n";
    }
    void Sample(const std::string& labels, const std::string& extraLabel, const std::string& value) {
        m_out << m_name << "{" << labels << extraLabel << "} " << value << "\n";
    }

private:
    std::ostringstream& m_out;
    std::string m_name;
};

void StatusSamples(Family& family, const std::string& labels, const std::vector<std::string>& flags) {
    for (const std::string& flag : Q1Status::KnownFlags()) {
        const bool set = std::find(flags.begin(), flags.end(), flag) != flags.end();
        family.Sample(labels, ",flag=\"" + LabelValue(flag) + "\"", set ? "1" : "0");
    }
}

void VariableSamples(Family& family, const std::string& variable, const std::string& labels,
                     const DecodedReply& status) {
    const ReplyValue* value = status.Find(variable);
    if (variable == ALARM) {
        family.Sample(labels, "", value != nullptr ? "1" : "0");
    } else if (value == nullptr) {
        return;
    } else if (variable == STATUS) {
        StatusSamples(family, labels, value->flags);
    } else if (value->number) {
        // In its base unit already, the number as the reply gave it.
        const double scale = Scale(variable);
        family.Sample(labels, "", scale == 1 ? value->text : Shortest(*value->number * scale));
    } else {
        family.Sample(labels, ",value=\"" + LabelValue(value->text) + "\"", "1");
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
            end += text[end] == '\\' ? 2 : 1;
        }
        if (end >= text.size()) {
            return std::nullopt;
        }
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
    head += '{';
    std::istringstream lines(previous);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t close = line.rfind("} ");
        if (line.rfind(head, 0) != 0 || close == std::string::npos) {
            continue;
        }
        const std::string value = line.substr(close + 2);
        const auto labels = ParseLabels(line.substr(head.size(), close - head.size()));
        if (labels && Number(value) && *Number(value) >= 0) {
            found.push_back({*labels, value});
        }
    }
    return found;
}

// A unit that did not answer keeps the series it had: the first sample of
// the same model whose serial and port agree with what is known of the unit.
const PreviousSuccess* Carried(const PrometheusFile::Unit& unit, const std::vector<PreviousSuccess>& previous) {
    const auto agrees = [](const std::map<std::string, std::string>& labels, const char* name,
                           const std::string& known, bool required) {
        const auto it = labels.find(name);
        const std::string value = it == labels.end() ? std::string() : it->second;
        return required ? value == LabelValue(known) : known.empty() || value == LabelValue(known);
    };
    for (const PreviousSuccess& sample : previous) {
        if (agrees(sample.labels, "model", unit.model, true) && agrees(sample.labels, "serial", unit.serial, false) &&
            agrees(sample.labels, "port", unit.port, false)) {
            return &sample;
        }
    }
    return nullptr;
}

std::string LabelsOf(const PreviousSuccess& sample) {
    const auto value = [&sample](const char* name) {
        const auto it = sample.labels.find(name);
        return it == sample.labels.end() ? std::string() : it->second;
    };
    return "model=\"" + value("model") + "\",serial=\"" + value("serial") + "\",port=\"" + value("port") + "\"";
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

std::string PrometheusFile::Labels(const Unit& unit) {
    return "model=\"" + LabelValue(unit.model) + "\",serial=\"" + LabelValue(unit.serial) + "\",port=\"" +
           LabelValue(unit.port) + "\"";
}

std::string PrometheusFile::Text(const std::vector<Unit>& units, const std::string& previous) {
    const std::vector<PreviousSuccess> before = PreviousSuccesses(previous);
    std::vector<std::string> labels;
    std::vector<std::string> successes;
    for (const Unit& unit : units) {
        const PreviousSuccess* carried = unit.success ? nullptr : Carried(unit, before);
        labels.push_back(carried != nullptr ? LabelsOf(*carried) : Labels(unit));
        successes.push_back(unit.success ? Seconds(*unit.success) : carried != nullptr ? carried->value : "0");
    }
    std::ostringstream out;
    Family up(out, UP, "1 when the unit answered, 0 when it could not be reached or did not answer");
    for (std::size_t i = 0; i < units.size(); ++i) {
        up.Sample(labels[i], "", units[i].up ? "1" : "0");
    }
    Family lastSuccess(out, LAST_SUCCESS, "When the unit last answered (Unix time; 0: never)");
    for (std::size_t i = 0; i < units.size(); ++i) {
        lastSuccess.Sample(labels[i], "", successes[i]);
    }
    for (const std::string& variable : Q1VariableNames()) {
        Family family(out, MetricName(variable), variable + " of the UPS, from its reply to Q1");
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i].status) {  // nothing decoded: no samples rather than made-up ones
                VariableSamples(family, variable, labels[i], *units[i].status);
            }
        }
    }
    return out.str();
}

bool PrometheusFile::Write(const std::filesystem::path& file, const std::vector<Unit>& units, std::string& problem) {
    // No file before, or one that is not ours to read: no times to carry over.
    int error = 0;
    const std::string previous = ReadRegularFile(file, PREVIOUS_MOST_BYTES, error).value_or(std::string());
    return ReplacingFile::Write(file, Text(units, previous), ReplacingFile::Durability::Synced, problem);
}
