#include "cli/CycleCsv.h"

#include <cerrno>

#include "base/IsoTime.h"
#include "base/SystemError.h"
#include "cli/Q1Variables.h"

bool CycleCsv::Create(const std::filesystem::path& file, bool unitColumn, std::string& problem) {
    std::lock_guard lock(m_mutex);
    m_unitColumn = unitColumn;
    if (!m_file.Create(file.string())) {
        problem = file.string() + ": " + ErrnoText(errno);
        return false;
    }
    std::vector<std::string> header;
    if (m_unitColumn) {
        header.emplace_back("unit");
    }
    header.insert(header.end(), {"time", "command", "reply"});
    header.insert(header.end(), Q1VariableNames().begin(), Q1VariableNames().end());
    WriteRow(header);
    if (!m_intact) {
        problem = file.string() + ": " + ErrnoText(errno);
    }
    return m_intact;
}

void CycleCsv::Take(const std::string& unit, const Event& event) {
    if (event.kind != Event::Kind::Status) {
        return;
    }
    std::vector<std::string> row;
    if (m_unitColumn) {
        row.push_back(unit);
    }
    std::string reply = event.reply;
    if (!reply.empty() && reply.back() == '\r') {
        reply.pop_back();
    }
    row.insert(row.end(), {IsoTimeUtc(event.wallTime), event.command, reply});
    for (const std::string& name : Q1VariableNames()) {
        std::string value;
        for (const auto& [variable, text] : event.variables) {
            if (variable == name) {
                value = text;
            }
        }
        row.push_back(value);
    }
    std::lock_guard lock(m_mutex);
    WriteRow(row);
}

bool CycleCsv::Intact() const {
    std::lock_guard lock(m_mutex);
    return m_intact;
}

std::string CycleCsv::Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

void CycleCsv::WriteRow(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + Field(fields[i]);
    }
    line += "\r\n";
    m_intact = m_file.Write(line) && m_intact;
}
