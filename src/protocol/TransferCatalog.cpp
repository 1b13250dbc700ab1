#include "protocol/TransferCatalog.h"

#include <algorithm>

#include "protocol/CardTransfer.h"
#include "protocol/UpsHidTransfer.h"
#include "protocol/UpsSerialTransfer.h"

TransferCatalog::TransferCatalog(std::vector<Entry> entries) : m_entries(std::move(entries)) {
    for (const Entry& entry : m_entries) {
        m_profiles.push_back(entry.profile);
    }
}

const TransferCatalog& TransferCatalog::BuiltIn() {
    static const TransferCatalog catalog({
        {&TransferProfiles::UpsHid(),
         [](const TransferParts& parts) -> std::unique_ptr<TransferEngine> {
             return std::make_unique<UpsHidTransfer>(parts.hid, parts.events, parts.control, parts.model);
         }},
        {&TransferProfiles::Card(),
         [](const TransferParts& parts) -> std::unique_ptr<TransferEngine> {
             return std::make_unique<CardTransfer>(parts.hid, parts.events, parts.control);
         }},
        {&TransferProfiles::UpsSerial(),
         [](const TransferParts& parts) -> std::unique_ptr<TransferEngine> {
             return std::make_unique<UpsSerialTransfer>(parts.serial, parts.events, parts.control, parts.comPort);
         }},
    });
    return catalog;
}

std::unique_ptr<TransferEngine> TransferCatalog::Make(const TransferProfile& profile, const TransferParts& parts) const {
    const auto entry =
        std::find_if(m_entries.begin(), m_entries.end(), [&profile](const Entry& one) { return one.profile == &profile; });
    return entry == m_entries.end() ? nullptr : entry->make(parts);
}
