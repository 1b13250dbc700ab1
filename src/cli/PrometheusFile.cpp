#include "cli/PrometheusFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "cli/Q1Variables.h"
#include "base/ReplacingFile.h"
#include "protocol/Q1Status.h"

namespace {

constexpr const char* STATUS = "ups.status";
constexpr const char* ALARM = "ups.alarm";

std::string MetricName(std::string variable) {
    std::replace(variable.begin(), variable.end(), '.', '_');
    return variable;
}

std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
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

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

const std::string* Find(const Event::Variables& variables, const std::string& name) {
    for (const auto& [variable, value] : variables) {
        if (variable == name) {
            return &value;
        }
    }
    return nullptr;
}

class Family {
public:
    Family(std::ostringstream& out, const std::string& variable) : m_out(out), m_name(MetricName(variable)) {
        m_out << "# HELP " << m_name << " " << variable << " of the UPS, from its reply to Q1\n"
              << "# TYPE " << m_name << " gauge\n";
    }
    void Sample(const PrometheusFile::Unit& unit, const std::string& extraLabel, const std::string& value) {
        m_out << m_name << "{model=\"" << LabelValue(unit.model) << "\",node=\"" << LabelValue(unit.node) << "\""
              << extraLabel << "} " << value << "\n";
    }

private:
    std::ostringstream& m_out;
    std::string m_name;
};

void StatusSamples(Family& family, const PrometheusFile::Unit& unit, const std::string& status) {
    std::istringstream words(status);
    const std::vector<std::string> flags{std::istream_iterator<std::string>(words), {}};
    for (const std::string& flag : Q1Status::KnownFlags()) {
        const bool set = std::find(flags.begin(), flags.end(), flag) != flags.end();
        family.Sample(unit, ",flag=\"" + LabelValue(flag) + "\"", set ? "1" : "0");
    }
}

}  // namespace

std::string PrometheusFile::Text(const std::vector<Unit>& units) {
    std::ostringstream out;
    for (const std::string& variable : Q1VariableNames()) {
        Family family(out, variable);
        for (const Unit& unit : units) {
            if (unit.variables.empty()) {
                continue;  // nothing decoded: no samples rather than made-up ones
            }
            const std::string* value = Find(unit.variables, variable);
            if (variable == ALARM) {
                family.Sample(unit, "", value != nullptr ? "1" : "0");
            } else if (value == nullptr) {
                continue;
            } else if (variable == STATUS) {
                StatusSamples(family, unit, *value);
            } else if (IsNumber(*value)) {
                family.Sample(unit, "", *value);
            } else {
                family.Sample(unit, ",value=\"" + LabelValue(*value) + "\"", "1");
            }
        }
    }
    return out.str();
}

bool PrometheusFile::Write(const std::filesystem::path& file, const std::vector<Unit>& units, std::string& problem) {
    return ReplacingFile::Write(file, Text(units), ReplacingFile::Durability::Synced, problem);
}
