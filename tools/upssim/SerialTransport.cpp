/*
 * Cuts the tool's byte stream into messages. Feed only queues bytes; Next takes at most one
 * message off the front, so a caller repeats it until it returns nothing. An unfinished command
 * waits in the assembler, an unfinished frame in the queue.
 */
#include "SerialTransport.h"

namespace {

// How long the frame is that `first` begins; 0 when it begins none.
std::size_t FrameSizeFor(char first) {
    // A char literal on both sides: where char is signed, this byte is negative and would not
    // equal the int 0x84.
    if (first == '\x84') {
        return SerialTransport::DATA_FRAME_SIZE;
    }
    return first == '\x07' ? SerialTransport::END_FRAME_SIZE : 0;
}

}  // namespace

void SerialTransport::Feed(std::span<const char> bytes) {
    m_pending.append(bytes.data(), bytes.size());
}

std::optional<Message> SerialTransport::Next(Framing framing) {
    std::size_t at = 0;
    std::optional<Message> message;
    while (!message && at < m_pending.size()) {
        const std::size_t frameSize = framing == Framing::Transfer ? FrameSizeFor(m_pending[at]) : 0;
        if (frameSize == 0) {
            if (auto command = m_command.Add(m_pending[at++])) {
                message = Message{Message::Kind::Command, std::move(*command)};
            }
        } else if (m_pending.size() - at >= frameSize) {
            message = Message{Message::Kind::Frame, m_pending.substr(at, frameSize)};
            at += frameSize;
        } else {
            break;  // the rest of the frame is still on its way
        }
    }
    // With 140 bytes queued and one data frame taken, 8 stay for the next call, which may use
    // another framing.
    m_pending.erase(0, at);
    return message;
}

void SerialTransport::DropPartial() {
    m_pending.clear();
    m_command.Clear();
}

std::vector<std::string> SerialTransport::Frame(const std::string& answer) const {
    return {answer};
}
