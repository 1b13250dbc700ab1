#include "protocol/ReadinessCheck.h"

#include <cstring>

#include "protocol/HidReplyBuffer.h"

namespace {

constexpr int HID_READY_READS = 3;
constexpr int ICP_WRITE_ATTEMPTS = 10;
constexpr int READY_REPLY_TIMEOUT_SECONDS = 2;
constexpr int READY_REPLY_LENGTH = 3;

}  // namespace

bool ReadinessCheck::OverHid(HidLink& link, std::string_view command) {
    if (link.WriteReport(reinterpret_cast<const unsigned char*>(command.data()), static_cast<int>(command.size())) !=
        1) {
        return false;
    }
    HidReplyBuffer reply(link);
    for (int attempt = 0; attempt < HID_READY_READS; ++attempt) {
        reply.ReadReport(link);
        if (reply.Text().find("FLH") != std::string::npos) {
            return true;
        }
    }
    return false;
}

ReadinessCheck::SerialAnswer ReadinessCheck::OverSerial(SerialLink& link, int port) {
    static const unsigned char ICP[] = {'I', 'C', 'P', '\r'};
    for (int attempt = 0; attempt < ICP_WRITE_ATTEMPTS; ++attempt) {
        if (link.Write(ICP, sizeof ICP) == static_cast<int>(sizeof ICP)) {
            link.Close();
            link.Open(port, SERIAL_TRANSFER_BAUD);
            break;
        }
    }
    unsigned char reply[32] = {};
    if (link.ReadExact(reply, READY_REPLY_LENGTH, READY_REPLY_TIMEOUT_SECONDS) == 0) {
        return SerialAnswer::NoAnswer;
    }
    return std::memcmp(reply, "FLH", READY_REPLY_LENGTH) == 0 ? SerialAnswer::Ready : SerialAnswer::NotReady;
}
