#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/QueuedFile.h"
#include "link/LinkTraffic.h"

// --record FILE: every transfer of bytes with the device as JSON Lines, one
// object per transfer in the order they happened:
//   {"t": 0.503112, "dir": "out", "link": "hid", "bytes": "005131...", "report": true}
// t in seconds since the recording began, dir "out" (to the device) or "in"
// (from it), bytes in lower-case hexadecimal; and for every opening of the
// serial line at a rate
//   {"t": 0.001204, "dir": "set", "baud": 2400}
// The serial line is read a byte or a few at a time: bytes received one after
// the other, with nothing sent or set between them, are one transfer, at the
// time its first byte was read. Written as FILE is replaced: a file that is
// not whole never takes its place.
class TrafficRecording : public LinkTraffic {
public:
    // A firmware update over HID moves two reports per row and their answers.
    static constexpr std::size_t QUEUE_CAPACITY = 65536;

    bool Create(const std::filesystem::path& file, std::string& problem);
    void Bytes(Link link, Direction direction, std::span<const unsigned char> bytes, bool report) override;
    void Speed(int baud) override;
    // Waits for the records and puts the file in place; false with the reason.
    bool Commit(std::string& problem);

private:
    std::string Time() const;
    // Writes the serial bytes received so far as one record (mutex held).
    void FlushReceived();
    static std::string Transfer(const std::string& time, Direction direction, Link link, const std::string& hex,
                                bool report);

    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    QueuedFile m_file{QUEUE_CAPACITY, "records"};
    std::mutex m_mutex;
    std::string m_receivedTime;  // empty: no serial bytes wait
    std::string m_receivedHex;
};
