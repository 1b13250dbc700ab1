#include "firmware/TransferProfile.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr unsigned char END_COUNT = 3;
// Size byte, two address bytes, count byte.
constexpr int FRAME_HEAD = 4;

std::string Filled(const char* text, std::string_view device) {
    std::string filled = text;
    if (const std::size_t at = filled.find("%s"); at != std::string::npos) {
        filled.replace(at, 2, device);
    }
    return filled;
}

}  // namespace

const TransferProfile::AddressRule* TransferProfile::RecordRules::RuleFor(unsigned address, bool protectSection) const {
    if (protectSection && protectSectionSendsAll) {
        return nullptr;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), [address](const AddressRule& one) {
        return address >= one.first && address <= one.last;
    });
    return rule == rules.end() ? nullptr : &*rule;
}

RecordStep TransferProfile::RecordRules::StepFor(unsigned address, bool protectSection) const {
    const AddressRule* rule = RuleFor(address, protectSection);
    return rule == nullptr ? RecordStep::Sent : rule->step;
}

const TransferProfile::RecordRules& TransferProfile::RecordsFor(ModelFamily family) const {
    const auto own = std::find_if(familyRecords.begin(), familyRecords.end(),
                                  [family](const FamilyRules& rules) { return rules.family == family; });
    return own == familyRecords.end() ? records : own->records;
}

bool TransferProfile::ProtectSectionMatters() const {
    const auto matters = [](const RecordRules& rules) { return rules.protectSectionSendsAll && !rules.rules.empty(); };
    return matters(records) || std::any_of(familyRecords.begin(), familyRecords.end(),
                                           [&matters](const FamilyRules& rules) { return matters(rules.records); });
}

std::vector<unsigned char> TransferProfile::DataFrame(unsigned recordAddress, const unsigned char* recordData,
                                                      int k) const {
    const unsigned address = (recordAddress + static_cast<unsigned>(frame.dataBytes * k)) & 0xFFFFU;
    // A layout whose data would not fit its size gets the room for it.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max(frame.size, FRAME_HEAD + frame.dataBytes)), 0);
    bytes[0] = static_cast<unsigned char>(frame.size);
    bytes[1] = static_cast<unsigned char>(address >> 8);
    bytes[2] = static_cast<unsigned char>(address & 0xFFU);
    bytes[3] = static_cast<unsigned char>(frame.dataBytes);
    const unsigned char* data = recordData + frame.dataBytes * k;
    std::copy(data, data + frame.dataBytes, bytes.begin() + FRAME_HEAD);
    return bytes;
}

std::vector<unsigned char> TransferProfile::EndFrame() const {
    const unsigned char head[] = {frame.endFirst, 0x00, 0x00, END_COUNT, 'E', 'O', 'F'};
    std::vector<unsigned char> bytes(std::max(static_cast<std::size_t>(frame.endSize), sizeof head), 0);
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

ClosingReport TransferProfile::Closing(bool succeeded, std::string_view device) const {
    const ClosingTexts& closing = succeeded ? texts.succeeded : texts.failed;
    return {Filled(closing.line, device), Filled(closing.box, device)};
}
