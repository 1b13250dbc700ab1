/*
 * Builds the bytes of a firmware transfer and plays the device's end of it over HID reports or a
 * pseudo-terminal. The readiness answer comes first; then PlayHid or PlaySerial loops on the
 * calling thread until the end frame, the frame limit or silence. Both return what arrived, so
 * that a test can compare a whole transfer with frames it built itself.
 */
#include "TransferPlayer.h"

namespace transfer_player {

Bytes Record(unsigned address, const Bytes& data) {
    Bytes record(data.size() + 4);
    // The size counts the 4 header bytes too: 128 data bytes give 0x84. It is a single byte, so at
    // most 251 data bytes fit.
    record[0] = static_cast<unsigned char>(data.size() + 4);
    record[1] = static_cast<unsigned char>(address >> 8);
    record[2] = static_cast<unsigned char>(address & 0xFF);
    record[3] = static_cast<unsigned char>(data.size());
    std::copy(data.begin(), data.end(), record.begin() + 4);
    return record;
}

Bytes Counting(unsigned char first, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<unsigned char>(first + i);
    }
    return bytes;
}

Bytes Image(const std::vector<Bytes>& records) {
    Bytes image;
    for (const Bytes& record : records) {
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

Bytes HidFrame(unsigned address, const unsigned char* data8) {
    Bytes frame(16, 0);
    frame[0] = 0x10;
    frame[1] = static_cast<unsigned char>((address >> 8) & 0xFF);
    frame[2] = static_cast<unsigned char>(address & 0xFF);
    frame[3] = 0x08;
    std::copy(data8, data8 + 8, frame.begin() + 4);
    return frame;
}

Bytes HidEndFrame(unsigned char first) {
    Bytes frame{first, 0x00, 0x00, 0x03, 'E', 'O', 'F'};
    frame.resize(16, 0);
    return frame;
}

std::string Report8(const std::string& data) {
    // Cuts longer data and zero-fills shorter data: "\r" becomes one carriage return and seven
    // zeros.
    std::string report = data.substr(0, 8);
    report.resize(8, '\0');
    return report;
}

namespace {

bool IsEndFrame(const Bytes& frame) {
    return frame.size() >= 7 && frame[1] == 0 && frame[2] == 0 && frame[3] == 3 && frame[4] == 'E' &&
           frame[5] == 'O' && frame[6] == 'F';
}

}  // namespace

std::vector<Bytes> PlayHid(FakeHidrawRoot::Device& device, const HidAnswer& answer, int maxFrames,
                           std::size_t outputLength, std::chrono::milliseconds idle) {
    std::vector<Bytes> frames;
    for (int index = 0; index < maxFrames; ++index) {
        const Bytes report = device.Receive(outputLength, idle);
        // A report shorter than asked for ends the play and is not among the returned frames.
        if (report.size() < outputLength) {
            break;
        }
        // Byte 0 is the report number and is left out, so a 36-byte report yields its bytes 1 to
        // 16.
        Bytes frame(report.begin() + 1, report.begin() + 1 + std::min<std::size_t>(16, outputLength - 1));
        frames.push_back(frame);
        // The end frame is recorded but gets no reply.
        if (IsEndFrame(frame)) {
            break;
        }
        if (const std::optional<std::string> reply = answer(index, frame)) {
            device.Send(Report8(*reply));
        }
    }
    return frames;
}

std::vector<std::string> PlaySerial(const Pty& pty, const SerialEcho& echo, int maxFrames,
                                    std::chrono::milliseconds idle) {
    std::vector<std::string> frames;
    for (int index = 0; index < maxFrames; ++index) {
        std::string frame = pty.Receive(1, idle);
        if (frame.empty()) {
            break;
        }
        // A first byte of 0x07 announces the end frame; any other is taken as the start of a data
        // frame, 4 header bytes and 128 of data.
        const std::size_t length = static_cast<unsigned char>(frame[0]) == 0x07 ? 7 : 132;
        frame += pty.Receive(length - 1, idle);
        frames.push_back(frame);
        // A frame cut short is still returned, so that the test sees it, but it is not echoed.
        if (length == 7 || frame.size() < length) {
            break;
        }
        if (const std::optional<std::string> reply = echo(index, frame.substr(4))) {
            pty.Send(*reply);
        }
    }
    return frames;
}

}  // namespace transfer_player

namespace transfer_player {

Bytes AnswerHidReadiness(FakeHidrawRoot::Device& device, const std::vector<std::string>& answers,
                         std::size_t outputLength) {
    Bytes question = device.Receive(outputLength);
    for (const std::string& answer : answers) {
        device.Send(Report8(answer));
    }
    return question;
}

std::string AnswerSerialReadiness(const Pty& pty, const std::string& answer) {
    std::string question = pty.Receive(4);
    pty.Send(answer);
    return question;
}

}  // namespace transfer_player
