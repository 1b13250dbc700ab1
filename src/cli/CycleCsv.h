#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "base/OutputFile.h"
#include "cli/UnitEvents.h"

// The rows of cycle --csv: one per exchange, after a header row: ISO 8601
// time (UTC), command, reply (without its CR), and a column per Q1 variable
// (empty unless the reply was a Q1 status). With several devices a unit
// column comes first. Each row is written whole as its exchange ends.
class CycleCsv : public UnitEvents {
public:
    // Creates the file and writes the header; false with the reason.
    bool Create(const std::filesystem::path& file, bool unitColumn, std::string& problem);
    void Take(const std::string& unit, const Event& event) override;
    // Whether every row so far was written.
    bool Intact() const;

    // One field as RFC 4180 writes it.
    static std::string Field(const std::string& text);

private:
    void WriteRow(const std::vector<std::string>& fields);

    mutable std::mutex m_mutex;
    OutputFile m_file;
    bool m_unitColumn = false;
    bool m_intact = true;
};
