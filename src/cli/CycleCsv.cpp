/*
 * Writes one CSV row per exchange through a queued file. Create comes first, since it settles
 * whether rows carry a unit column; Take then adds rows, and Commit ends the file.
 */
#include "cli/CycleCsv.h"

#include "base/IsoTime.h"
#include "cli/Q1Variables.h"

bool CycleCsv::Create(const std::filesystem::path& file, bool unitColumn, std::string& problem) {
    m_unitColumn = unitColumn;
    std::vector<std::string> header;
    if (m_unitColumn) {
        header.emplace_back("unit");
    }
    // Row must fill its fields in this same order, or the values end up under the wrong headings.
    header.insert(header.end(), {"time", "command", "reply"});
    header.insert(header.end(), Q1VariableNames().begin(), Q1VariableNames().end());
    return m_file.Create(file, Line(header), problem);
}

void CycleCsv::Take(const std::string& unit, const Event& event) {
    if (const auto* exchange = event.As<ExchangeEvent>()) {
        m_file.Write(Line(Row(unit, event, *exchange)));
    }
}

bool CycleCsv::Commit(std::string& problem) { return m_file.Commit(problem); }

std::vector<std::string> CycleCsv::Row(const std::string& unit, const Event& event,
                                       const ExchangeEvent& exchange) const {
    std::vector<std::string> row;
    if (m_unitColumn) {
        row.push_back(unit);
    }
    std::string reply = exchange.reply;
    // Drops only the final CR; left in, it would make Field quote the reply.
    if (!reply.empty() && reply.back() == '\r') {
        reply.pop_back();
    }
    row.insert(row.end(), {IsoTimeUtc(event.wallTime), exchange.command, reply});
    for (const std::string& name : Q1VariableNames()) {
        // A variable missing from the reply still gets an empty field, so the columns stay
        // aligned.
        const ReplyValue* value = exchange.Value(name);
        row.push_back(value != nullptr ? value->text : std::string());
    }
    return row;
}

std::string CycleCsv::Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside the text is doubled: a"b becomes "a""b".
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string CycleCsv::Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + Field(fields[i]);
    }
    return line + "\r\n";
}
