#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/QueuedFile.h"
#include "cli/UnitEvents.h"

// The rows of cycle --csv: one per exchange, after a header row: ISO 8601
// time (UTC), command, reply (without its CR), and a column per Q1 variable
// (empty unless the reply was a Q1 status). With several devices a unit
// column comes first. The rows are written on a thread of the file's own as
// their exchanges end, to a file beside FILE that replaces it once the
// cycle is over: until then, and whenever the new file is not whole, FILE
// keeps what it held.
class CycleCsv : public UnitEvents {
public:
    static constexpr std::size_t QUEUE_CAPACITY = 1024;

    // Creates the new file and writes the header; false with the reason.
    bool Create(const std::filesystem::path& file, bool unitColumn, std::string& problem);
    // Any thread, at once.
    void Take(const std::string& unit, const Event& event) override;
    // Waits for the rows, then puts the file in place; false with the reason
    // (the old file is kept then).
    bool Commit(std::string& problem);

    // One field as RFC 4180 writes it.
    static std::string Field(const std::string& text);

private:
    static std::string Line(const std::vector<std::string>& fields);
    std::vector<std::string> Row(const std::string& unit, const Event& event, const ExchangeEvent& exchange) const;

    bool m_unitColumn = false;
    QueuedFile m_file{QUEUE_CAPACITY, "rows"};
};
