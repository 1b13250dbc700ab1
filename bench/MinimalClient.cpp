/*
 * Replays a recorded frame log to a device in lock-step: both senders load the whole log, check
 * that its length fits their framing, ask the device whether it is ready, then write a frame and
 * wait for its answer before the next. The helpers handle partial reads and writes and turn a
 * failure into an exception through Fail, while UniqueFd closes the descriptor as the exception
 * leaves the scope.
 */
#include "MinimalClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <thread>

#include "base/UniqueFd.h"

namespace minimal_client {

namespace {

constexpr std::size_t SERIAL_FRAME = 132;
constexpr std::size_t SERIAL_ECHO = 128;
constexpr std::size_t SERIAL_END = 7;
constexpr std::size_t READY_ANSWER = 3;
constexpr std::size_t HID_FRAME = 16;
constexpr std::size_t HID_INPUT = 8;
constexpr unsigned char HID_END_LENGTH = 3;
// A read gives up after this much silence, so that a broken run ends.
constexpr int SILENCE_MS = 5000;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("minimal client: " + what); }

UniqueFd OpenDevice(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsValid()) {
        Fail("cannot open " + path);
    }
    return fd;
}

// `when` decides what happens to bytes still queued: TCSANOW changes the speed at once, TCSADRAIN
// only after they have been sent at the old speed.
void SetLine(int fd, speed_t speed, int when) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        Fail("not a terminal");
    }
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&settings, speed);
    if (::tcsetattr(fd, when, &settings) != 0) {
        Fail("the line settings did not take");
    }
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            Fail("a write did not go out");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The poll restarts for each chunk, so SILENCE_MS limits the gap between chunks, not the whole
// read. A timeout, an error and an end of file all end in Fail.
std::string ReadExactly(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        pollfd entry{fd, POLLIN, 0};
        const ssize_t n = ::poll(&entry, 1, SILENCE_MS) == 1 ? ::read(fd, bytes.data() + got, count - got) : -1;
        if (n <= 0) {
            Fail("the simulator did not answer");
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string ReadFrameLog(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) {
        Fail("cannot open the frame log " + path);
    }
    std::string bytes;
    char chunk[65536];
    for (ssize_t got; (got = ::read(file.Get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            Fail("cannot read the frame log " + path);
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Byte 0 stays zero as the report ID and the unused tail stays zero. The data must fit in
// outputLength - 1 bytes, or replace would lengthen the report.
std::string Report(std::string_view data, std::size_t outputLength) {
    std::string report(outputLength, '\0');
    report.replace(1, data.size(), data);
    return report;
}

}  // namespace

void SendSerial(const std::string& device, const std::string& frameLog) {
    const std::string frames = ReadFrameLog(frameLog);
    // The first test keeps the unsigned subtraction from wrapping. Two frames, for example, need 2
    // * 132 + 7 = 271 bytes.
    if (frames.size() < SERIAL_END || (frames.size() - SERIAL_END) % SERIAL_FRAME != 0) {
        Fail("the frame log is no RS232 transfer");
    }
    {
        const UniqueFd line = OpenDevice(device);
        SetLine(line.Get(), B2400, TCSANOW);
        WriteAll(line.Get(), "ICP\r");
        // Draining first lets the question leave at 2400 baud before the speed changes.
        SetLine(line.Get(), B9600, TCSADRAIN);
        if (ReadExactly(line.Get(), READY_ANSWER) != "FLH") {
            Fail("the device is not ready");
        }
        const std::size_t dataBytes = frames.size() - SERIAL_END;
        for (std::size_t at = 0; at < dataBytes; at += SERIAL_FRAME) {
            WriteAll(line.Get(), std::string_view(frames).substr(at, SERIAL_FRAME));
            // The echo's content is dropped; its arrival paces the next frame.
            ReadExactly(line.Get(), SERIAL_ECHO);
        }
        WriteAll(line.Get(), std::string_view(frames).substr(dataBytes));
        // The end frame must have left at 9600 baud before the line returns to 2400.
        SetLine(line.Get(), B2400, TCSADRAIN);
    }
}

void SendHid(const std::string& node, const std::string& frameLog, std::size_t outputLength,
             std::string_view readiness, std::chrono::milliseconds firstRecordPause) {
    const std::string frames = ReadFrameLog(frameLog);
    // A 16-byte frame plus the report ID needs at least 17 bytes of output report.
    if (frames.empty() || frames.size() % HID_FRAME != 0 || outputLength < HID_FRAME + 1) {
        Fail("the frame log is no HID transfer");
    }
    {
        const UniqueFd device = OpenDevice(node);
        WriteAll(device.Get(), Report(readiness, outputLength));
        if (ReadExactly(device.Get(), HID_INPUT).find("FLH") == std::string::npos) {
            Fail("the device is not ready");
        }
        std::this_thread::sleep_for(firstRecordPause);
        for (std::size_t at = 0; at < frames.size(); at += HID_FRAME) {
            const std::string_view frame = std::string_view(frames).substr(at, HID_FRAME);
            WriteAll(device.Get(), Report(frame, outputLength));
            // A frame with this length byte gets no acknowledgement here; waiting for one that
            // never comes would fail after SILENCE_MS.
            if (static_cast<unsigned char>(frame[3]) != HID_END_LENGTH) {
                ReadExactly(device.Get(), HID_INPUT);
            }
        }
    }
}

}  // namespace minimal_client
