#pragma once

#include <deque>
#include <string>

// One accepted line of an S19 file.
class S19Record {
public:
    S19Record() = default;
    S19Record(const S19Record&) = default;
    S19Record(S19Record&&) = default;
    S19Record& operator=(const S19Record&) = default;
    S19Record& operator=(S19Record&&) = default;
    virtual ~S19Record() = default;

    std::string m_type;   // "S0", "S1" or "S9"
    int m_count = 0;      // byte-count field: address bytes + data bytes + checksum byte
    int m_address = 0;    // 16-bit address field
    std::string m_data;   // data field as hexadecimal text, case as in the file
    int m_checksum = 0;   // as read, never verified
};

// The records of a file in file order. A deque keeps them in blocks of
// several records: one allocation per record would cost more memory than the
// records themselves, and each new page of it a fault.
using S19RecordList = std::deque<S19Record>;
