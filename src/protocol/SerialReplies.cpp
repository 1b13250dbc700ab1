#include "protocol/SerialReplies.h"

namespace {

constexpr int SERIAL_REPLY_CAPACITY = 128;
constexpr int SERIAL_REPLY_TIMEOUT_SECONDS = 2;

}  // namespace

bool ReadSerialReply(SerialLink& link, std::string& line) {
    unsigned char reply[SERIAL_REPLY_CAPACITY + 1] = {};
    if (link.ReadLine(reply, SERIAL_REPLY_CAPACITY, SERIAL_REPLY_TIMEOUT_SECONDS) != 1) {
        return false;
    }
    line = reinterpret_cast<const char*>(reply);
    return true;
}
