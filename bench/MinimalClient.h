#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The least a program must do to send a firmware image to the simulator:
// the readiness question, each frame and the wait for its answer, the end
// frame, with blocking reads and writes and no checks beyond the byte count.
// It replays the frames the simulator logged when the tool sent the image
// (its --frame-log), so both send exactly the same bytes. It runs as a
// program of its own (bench_minimal_client), so that it is timed as the tool
// is, from spawning to reaping. Both throw std::runtime_error when the
// simulator does not answer as a working device would.
namespace minimal_client {

// RS232: "ICP\r" at 2400 baud, the line set to 9600, "FLH", then each
// 132-byte frame and its 128-byte echo, then the 7-byte end frame.
void SendSerial(const std::string& device, const std::string& frameLog);

// HID over the simulator's node: the readiness question ("DFU\r" or
// "UDFU\r") as one output report of `outputLength` bytes (report ID 0
// first), an 8-byte input report holding FLH, the pause the device needs
// before its first record (the card's 50 ms), then each 16-byte frame as one
// output report and its 8-byte acknowledgement, then the end frame.
void SendHid(const std::string& node, const std::string& frameLog, std::size_t outputLength,
             std::string_view readiness, std::chrono::milliseconds firstRecordPause);

}  // namespace minimal_client
