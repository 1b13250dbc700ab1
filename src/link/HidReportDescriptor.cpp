/*
 * Computes the byte lengths of a HID device's input, output and feature reports from its binary
 * report descriptor. The parser walks the items once: global items change the current size, count
 * and report ID, and each Input, Output or Feature item adds size times count bits to the sum of
 * its kind and ID. Push and Pop save and restore that global state, so the order of items decides
 * what a field measures. Lengths are worked out only after the walk, from the largest sum of each
 * kind. Broken input clears wellFormed but still gives a result.
 */
#include "link/HidReportDescriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

enum ReportKind { REPORT_INPUT, REPORT_OUTPUT, REPORT_FEATURE, REPORT_KIND_COUNT };

// Every value of a one-byte ID is below this bound, so an accepted ID is a valid index into
// m_bits.
constexpr std::size_t REPORT_ID_COUNT = 256;
// Deeper nesting than any real device uses; it bounds what a hostile
// descriptor can make us allocate.
constexpr std::size_t GLOBAL_STACK_LIMIT = 64;
// Bit sums stop growing here, so that no descriptor can overflow them.
constexpr std::uint64_t BIT_SUM_CEILING = std::uint64_t{HidReportDescriptor::MAX_REPORT_BYTES} * 8 + 8;

// Must be tested before the short-item decoding, which would read 0xFE as an item of type 3, tag
// 15 with two data bytes.
constexpr unsigned char LONG_ITEM_PREFIX = 0xFE;

enum ItemType : unsigned { ITEM_MAIN = 0, ITEM_GLOBAL = 1, ITEM_LOCAL = 2 };

enum MainTag : unsigned {
    MAIN_INPUT = 0x8,
    MAIN_OUTPUT = 0x9,
    MAIN_COLLECTION = 0xA,
    MAIN_FEATURE = 0xB,
    MAIN_END_COLLECTION = 0xC,
};

enum GlobalTag : unsigned {
    GLOBAL_REPORT_SIZE = 0x7,
    GLOBAL_REPORT_ID = 0x8,
    GLOBAL_REPORT_COUNT = 0x9,
    GLOBAL_PUSH = 0xA,
    GLOBAL_POP = 0xB,
};

struct ShortItem {
    unsigned type = 0;
    unsigned tag = 0;
    std::uint32_t data = 0;
};

// The global items that decide report lengths. Usage page, logical and
// physical ranges and units travel with them on the Push/Pop stack but do not
// change a length, so they are not kept.
struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Good for one Run: position, sums and flags are never reset. It only views the descriptor bytes,
// so they must outlive the parser.
class DescriptorParser {
public:
    explicit DescriptorParser(std::span<const unsigned char> bytes) : m_bytes(bytes) {}

    HidCapabilities Run() {
        while (m_pos < m_bytes.size()) {
            if (m_bytes[m_pos] == LONG_ITEM_PREFIX) {
                if (!SkipLongItem()) {
                    break;
                }
                continue;
            }
            const std::optional<ShortItem> item = NextShortItem();
            if (!item) {
                break;
            }
            Apply(*item);
        }
        // A collection left open at the end breaks the rules but changes no length.
        if (m_openCollections != 0) {
            m_caps.wellFormed = false;
        }
        // The lengths must be set before m_caps is returned, since ReportLength may itself clear
        // wellFormed.
        m_caps.inputReportByteLength = ReportLength(REPORT_INPUT);
        m_caps.outputReportByteLength = ReportLength(REPORT_OUTPUT);
        m_caps.featureReportByteLength = ReportLength(REPORT_FEATURE);
        return m_caps;
    }

private:
    // A long item: prefix, data size, tag, data. No long item tag is
    // defined, so its content is skipped whole.
    bool SkipLongItem() {
        if (m_bytes.size() - m_pos < 3) {
            return BrokeOff();
        }
        // The second byte counts only the data, so a value of 5 makes an item of 8 bytes. The
        // check above makes sure that this byte exists.
        const std::size_t total = 3 + std::size_t{m_bytes[m_pos + 1]};
        if (m_bytes.size() - m_pos < total) {
            return BrokeOff();
        }
        m_pos += total;
        return true;
    }

    std::optional<ShortItem> NextShortItem() {
        const unsigned prefix = m_bytes[m_pos];
        // The low two bits are a code, not a count: 3 means four bytes. Prefix 0x75 has size code
        // 1, type 1 and tag 7, which is a Report Size with one data byte.
        const std::size_t dataSize = std::array<std::size_t, 4>{0, 1, 2, 4}[prefix & 0x3U];
        // Run calls this only while m_pos is inside the descriptor, so the unsigned subtraction
        // cannot wrap.
        if (m_bytes.size() - m_pos - 1 < dataSize) {
            BrokeOff();
            return std::nullopt;
        }
        ShortItem item;
        item.type = (prefix >> 2) & 0x3U;
        item.tag = prefix >> 4;
        for (std::size_t i = 0; i < dataSize; ++i) {
            // Data is little-endian: the bytes 00 02 give 0x0200, or 512. An item without data
            // keeps the value 0.
            item.data |= std::uint32_t{m_bytes[m_pos + 1 + i]} << (8 * i);
        }
        m_pos += 1 + dataSize;
        return item;
    }

    // Moving to the end stops the parse, because nothing after a cut-off item can be aligned to an
    // item start. The constant false lets callers return the call directly.
    bool BrokeOff() {
        m_caps.wellFormed = false;
        m_pos = m_bytes.size();
        return false;
    }

    void Apply(const ShortItem& item) {
        if (item.type == ITEM_MAIN) {
            ApplyMain(item);
        } else if (item.type == ITEM_GLOBAL) {
            ApplyGlobal(item);
        }
        // Local items (usages, designators, strings, delimiters) name the
        // fields but do not size them.
    }

    void ApplyMain(const ShortItem& item) {
        switch (item.tag) {
        case MAIN_INPUT:
            AddField(REPORT_INPUT);
            break;
        case MAIN_OUTPUT:
            AddField(REPORT_OUTPUT);
            break;
        case MAIN_FEATURE:
            AddField(REPORT_FEATURE);
            break;
        case MAIN_COLLECTION:
            ++m_openCollections;
            break;
        case MAIN_END_COLLECTION:
            // An End Collection with nothing open must not be subtracted, or the unsigned count
            // would wrap.
            if (m_openCollections == 0) {
                m_caps.wellFormed = false;
            } else {
                --m_openCollections;
            }
            break;
        default:
            break;
        }
    }

    void ApplyGlobal(const ShortItem& item) {
        switch (item.tag) {
        case GLOBAL_REPORT_SIZE:
            m_global.reportSize = item.data;
            break;
        case GLOBAL_REPORT_COUNT:
            m_global.reportCount = item.data;
            break;
        case GLOBAL_REPORT_ID:
            SetReportId(item.data);
            break;
        case GLOBAL_PUSH:
            Push();
            break;
        case GLOBAL_POP:
            Pop();
            break;
        default:
            break;
        }
    }

    // Report ID 0 is reserved for "no ID"; IDs are one byte.
    void SetReportId(std::uint32_t id) {
        // A rejected ID leaves the previous one in force, so later fields are added to that report
        // and m_bits is never indexed out of range.
        if (id == 0 || id >= REPORT_ID_COUNT) {
            m_caps.wellFormed = false;
            return;
        }
        m_global.reportId = id;
        m_caps.numberedReports = true;
    }

    void Push() {
        // A refused Push saves nothing, so the Pop meant for it takes an older state or finds the
        // stack empty.
        if (m_stack.size() >= GLOBAL_STACK_LIMIT) {
            m_caps.wellFormed = false;
            return;
        }
        m_stack.push_back(m_global);
    }

    void Pop() {
        if (m_stack.empty()) {
            m_caps.wellFormed = false;
            return;
        }
        m_global = m_stack.back();
        m_stack.pop_back();
    }

    void AddField(ReportKind kind) {
        // Widening one factor first makes this a 64-bit product, which two 32-bit values cannot
        // overflow.
        const std::uint64_t bits = std::uint64_t{m_global.reportSize} * m_global.reportCount;
        std::uint64_t& sum = m_bits[kind][m_global.reportId];
        // Both terms are capped before they are added, so the sum stays far from overflow however
        // many fields follow.
        sum = std::min(sum + std::min(bits, BIT_SUM_CEILING), BIT_SUM_CEILING);
        // Kept apart from the sums because a field of zero bits still declares a report: its
        // length is then 1, for the ID byte alone, and not 0.
        m_declared[kind] = true;
    }

    int ReportLength(ReportKind kind) {
        if (!m_declared[kind]) {
            return 0;
        }
        const std::uint64_t bits = *std::max_element(m_bits[kind].begin(), m_bits[kind].end());
        // Size 8 and count 64 make 512 bits, so 1 + 64 = 65 bytes. A sum at the ceiling, 131080
        // bits, gives 16386 and therefore still fails the limit below.
        const std::uint64_t bytes = 1 + (bits + 7) / 8;
        if (bytes > std::uint64_t{HidReportDescriptor::MAX_REPORT_BYTES}) {
            m_caps.wellFormed = false;
            return 0;
        }
        return static_cast<int>(bytes);
    }

    std::span<const unsigned char> m_bytes;
    std::size_t m_pos = 0;
    GlobalState m_global;
    std::vector<GlobalState> m_stack;
    std::size_t m_openCollections = 0;
    // Bit sums by report kind and then report ID; fields before any Report ID item go to index 0.
    std::array<std::array<std::uint64_t, REPORT_ID_COUNT>, REPORT_KIND_COUNT> m_bits{};
    std::array<bool, REPORT_KIND_COUNT> m_declared{};
    HidCapabilities m_caps;
};

}  // namespace

HidCapabilities HidReportDescriptor::Capabilities(std::span<const unsigned char> descriptor) {
    return DescriptorParser(descriptor).Run();
}
