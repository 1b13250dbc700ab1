#pragma once

#include <string>

// One accepted line of an S19 file.
class S19Record {
public:
    virtual ~S19Record() = default;

    std::string m_type;   // "S0", "S1" or "S9"
    int m_count = 0;      // byte-count field
    int m_address = 0;    // 16-bit address field
    std::string m_data;   // data field as hexadecimal text, case as in the file
    int m_checksum = 0;   // as read, never verified
};
