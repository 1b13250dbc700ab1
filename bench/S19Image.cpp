/*
 * Builds S-record text in memory, with no file access. One helper turns a type, address and data
 * into a finished line. The full image strings such lines together from a fixed random seed, and
 * the largest file is then cut out of that text and repeated. It relies on the layout the first
 * function gives: header, S1 block, end record, each line closed by CR LF.
 */
#include "S19Image.h"

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "firmware/TextFileReader.h"

namespace {

constexpr int IMAGE_BYTES = 0x10000;
constexpr int RECORD_DATA_BYTES = 16;
constexpr std::string_view HEADER_TEXT = "fw64k.s19";

// A record of the given type: count, 16-bit address, data, checksum.
std::string Record(std::string_view type, int address, const std::vector<std::uint8_t>& data) {
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    // The count covers the two address bytes, the data and the checksum: 16 data bytes give 0x13.
    std::vector<std::uint8_t> fields = {static_cast<std::uint8_t>(data.size() + 3),
                                        static_cast<std::uint8_t>(address >> 8),
                                        static_cast<std::uint8_t>(address & 0xFF)};
    fields.insert(fields.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t byte : fields) {
        sum += byte;
    }
    // The low byte of the sum's complement: an S9 record at address 0 has fields 03 00 00, sum 3,
    // checksum FC.
    fields.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    std::string line(type);
    for (std::uint8_t byte : fields) {
        line += DIGITS[byte >> 4];
        line += DIGITS[byte & 0xF];
    }
    return line + "\r\n";
}

}  // namespace

std::string FullImageS19() {
    std::mt19937 random(0x5319);
    std::uniform_int_distribution<int> byte(0, 0xFF);
    std::string file = Record("S0", 0, std::vector<std::uint8_t>(HEADER_TEXT.begin(), HEADER_TEXT.end()));
    std::vector<std::uint8_t> data(RECORD_DATA_BYTES);
    for (int address = 0; address < IMAGE_BYTES; address += RECORD_DATA_BYTES) {
        for (std::uint8_t& value : data) {
            value = static_cast<std::uint8_t>(byte(random));
        }
        file += Record("S1", address, data);
    }
    return file + Record("S9", 0, {});
}

std::string LargestS19() {
    const std::string full = FullImageS19();
    // The 2 skips the CR LF, which stays with the header.
    const std::size_t firstS1 = full.find("\r\nS1") + 2;
    // Digits stop at F, so an S can only start a record and this finds the last line.
    const std::size_t lastS1End = full.rfind("S9");
    const std::string_view header(full.data(), firstS1);
    // These views point into `full`, which has to outlive them.
    const std::string_view records(full.data() + firstS1, lastS1End - firstS1);
    const std::string_view end(full.data() + lastS1End, full.size() - lastS1End);
    // What the S1 records may fill, with the header and end record already set aside.
    const std::size_t room = TextFileReader::MAX_FILE_BYTES - header.size() - end.size();
    std::string file(header);
    while (file.size() - header.size() + records.size() <= room) {
        file += records;
    }
    // Then whole records up to the limit.
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t next = records.find("\r\n", at) + 2;
        if (file.size() - header.size() + (next - at) > room) {
            break;
        }
        file += records.substr(at, next - at);
        at = next;
    }
    return file += end;
}
