#include "firmware/UpsRowOrder.h"

#include <cstdio>

#include "firmware/FirmwareImage.h"

namespace {

constexpr std::size_t HID_DROPPED_ROWS = 3;
constexpr std::size_t HID_FAMILY2_FROM_END = 4;
constexpr std::size_t HID_FAMILY1_ROWS_BEFORE = 3;
constexpr int HID_FAMILY1_MARKED_ADDRESS = 0xFA30;
constexpr std::size_t SERIAL_DROPPED_ROWS = 1;
constexpr int SERIAL_MARKED_ADDRESS = 0xFA00;
constexpr const char* MARKER_FAMILY2 = "Fb20";
constexpr const char* MARKER_MARKED = "FD00";
constexpr const char* TOO_FEW_ROWS_TO_ORDER = "Too few image rows to put in UPS update order";

std::string WithAddress(const char* format, int address) {
    char text[96];
    std::snprintf(text, sizeof text, format, address);
    return text;
}

}  // namespace

UpsRowOrder::UpsRowOrder(const FirmwareImage& image) : m_image(image) {
    const ImageSettings settings = image.Current();
    if (settings.link == LINK_HID && settings.family == static_cast<int>(ModelFamily::TR)) {
        m_rule = Rule::HidFamily2;
        m_dropped = HID_DROPPED_ROWS;
    } else if (settings.link == LINK_HID && settings.family == static_cast<int>(ModelFamily::TQ)) {
        m_rule = Rule::HidFamily1;
        m_dropped = HID_DROPPED_ROWS;
        m_markedAddress = HID_FAMILY1_MARKED_ADDRESS;
    } else if (settings.link == LINK_SERIAL) {
        m_rule = Rule::Serial;
        m_dropped = SERIAL_DROPPED_ROWS;
        m_markedAddress = SERIAL_MARKED_ADDRESS;
    }
}

void UpsRowOrder::Take(const RawBlock& row) {
    if (m_rule == Rule::None) {
        return;
    }
    if (m_rule != Rule::HidFamily2 && m_rows >= m_dropped && row.m_address == m_markedAddress) {
        m_foundAt = m_rows;
        m_found = row;
        if (m_rule == Rule::HidFamily1 && m_rows >= HID_FAMILY1_ROWS_BEFORE) {
            m_thirdBefore = Recent(3);
            m_secondBefore = Recent(2);
        }
    }
    m_recent[m_rows % RECENT] = row;
    ++m_rows;
}

const RawBlock& UpsRowOrder::Recent(std::size_t back) const { return m_recent[(m_rows - back) % RECENT]; }

std::optional<std::string> UpsRowOrder::Problem() const {
    switch (m_rule) {
        case Rule::None:
            return std::nullopt;
        case Rule::HidFamily2:
            if (m_rows < HID_DROPPED_ROWS + HID_FAMILY2_FROM_END) {
                return TOO_FEW_ROWS_TO_ORDER;
            }
            return std::nullopt;
        case Rule::HidFamily1:
        case Rule::Serial:
            break;
    }
    if (m_rows < m_dropped) {
        return TOO_FEW_ROWS_TO_ORDER;
    }
    if (!m_foundAt) {
        return WithAddress("No image row at 0x%04X for the UPS update order", m_markedAddress);
    }
    if (m_rule == Rule::HidFamily1 && *m_foundAt - m_dropped < HID_FAMILY1_ROWS_BEFORE) {
        return WithAddress("Fewer than three image rows before 0x%04X for the UPS update order", m_markedAddress);
    }
    return std::nullopt;
}

RawBlock UpsRowOrder::Marked(const RawBlock& row, const char* marker) const {
    RawBlock copy = row;
    m_image.MarkRow(copy, marker);
    return copy;
}

// Family 2: the fourth row from the end, the marked last row. Family 1: the
// third and second rows before the 0xFA30 row, the marked 0xFA30 row.
// RS232: the marked 0xFA00 row.
std::vector<RawBlock> UpsRowOrder::Copies() const {
    switch (m_rule) {
        case Rule::None:
            return {};
        case Rule::HidFamily2:
            return {Recent(HID_FAMILY2_FROM_END), Marked(Recent(1), MARKER_FAMILY2)};
        case Rule::HidFamily1:
            return {m_thirdBefore, m_secondBefore, Marked(m_found, MARKER_MARKED)};
        case Rule::Serial:
            return {Marked(m_found, MARKER_MARKED)};
    }
    return {};
}
