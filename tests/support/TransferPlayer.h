#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeHidrawRoot.h"
#include "Pty.h"

// The device side of a firmware transfer, played by a test.
namespace transfer_player {

using Bytes = std::vector<unsigned char>;

// A tmp.bin record: size byte, address high byte first, length byte, data.
Bytes Record(unsigned address, const Bytes& data);
// `length` bytes counting up from `first`.
Bytes Counting(unsigned char first, std::size_t length);
// Records back to back.
Bytes Image(const std::vector<Bytes>& records);

// One 16-byte HID frame: size byte, address high byte first, 8 data bytes, zero fill.
Bytes HidFrame(unsigned address, const unsigned char* data8);
Bytes HidEndFrame(unsigned char first);

// How the device answers HID frame `index` (from 0): the data of one input
// report, or nothing to stay silent.
using HidAnswer = std::function<std::optional<std::string>(int index, const Bytes& frame)>;
inline std::optional<std::string> Acknowledge(int, const Bytes&) { return std::string("\r"); }

// Reads output reports of `outputLength` bytes and answers each frame until
// the end frame arrived, `maxFrames` frames came, or nothing came for `idle`.
// Returns every frame received (the end frame included), 16 bytes each.
std::vector<Bytes> PlayHid(FakeHidrawRoot::Device& device, const HidAnswer& answer, int maxFrames = 100000,
                           std::size_t outputLength = 36,
                           std::chrono::milliseconds idle = std::chrono::seconds(3));

// The serial side: reads 132-byte frames and echoes their data (or what
// `echo` makes of it) until the 7-byte end frame, `maxFrames` frames, or idle.
using SerialEcho = std::function<std::optional<std::string>(int index, const std::string& data)>;
std::vector<std::string> PlaySerial(const Pty& pty, const SerialEcho& echo, int maxFrames = 100000,
                                    std::chrono::milliseconds idle = std::chrono::seconds(3));

// Pads an input report's data to the 8 data bytes of a 9-byte report.
std::string Report8(const std::string& data);

// The device takes the readiness question (one output report of
// `outputLength` bytes) and answers it with these 8-byte input reports.
// The question as it came.
Bytes AnswerHidReadiness(FakeHidrawRoot::Device& device, const std::vector<std::string>& answers,
                         std::size_t outputLength = 36);
// The serial side: takes "ICP\r" and answers; what came.
std::string AnswerSerialReadiness(const Pty& pty, const std::string& answer);

}  // namespace transfer_player
