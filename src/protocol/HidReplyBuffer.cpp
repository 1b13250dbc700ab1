#include "protocol/HidReplyBuffer.h"

#include <algorithm>
#include <span>

#include "protocol/ReceivedBytes.h"

namespace {

constexpr std::size_t SMALLEST_REPLY_BUFFER = 9;
constexpr unsigned char CR = 0x0D;

}  // namespace

// A negative length becomes 0 before the cast, which would otherwise make it huge. A length of 65
// gives 65 bytes, of which Room lends 64.
HidReplyBuffer::HidReplyBuffer(const HidLink& link)
    : m_bytes(std::max<std::size_t>(SMALLEST_REPLY_BUFFER,
                                    static_cast<std::size_t>(std::max(link.InputReportByteLength(), 0))),
              0) {}

int HidReplyBuffer::ReadReport(HidLink& link) {
    Clear();
    return link.ReadReport(Room());
}

int HidReplyBuffer::ReadWaitingReport(HidLink& link) {
    Clear();
    return link.ReadWaitingReport(Room());
}

int HidReplyBuffer::ReadReportWithin(HidLink& link, std::chrono::milliseconds wait) {
    Clear();
    return link.ReadReportWithin(Room(), wait);
}

// Room for the data bytes of one report, its ID byte left out.
std::span<unsigned char> HidReplyBuffer::Room() { return std::span(m_bytes.data(), m_bytes.size() - 1); }

std::string HidReplyBuffer::Bytes() const { return ReceivedBytes(m_bytes); }

bool HidReplyBuffer::HoldsCr() const { return std::find(m_bytes.begin(), m_bytes.end(), CR) != m_bytes.end(); }

void HidReplyBuffer::Clear() { std::fill(m_bytes.begin(), m_bytes.end(), 0); }
