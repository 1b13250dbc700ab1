/*
 * Words the frames sent and their CRC-32, or nothing while no CRC is set.
 */
#include "cli/RunVerdict.h"

#include "base/Crc32.h"

std::string RunVerdict::SentFramesText() const {
    if (!sentCrc32) {
        return {};
    }
    return "sent " + std::to_string(framesSent) + " data frames, CRC-32 " + Crc32::Text(*sentCrc32);
}
