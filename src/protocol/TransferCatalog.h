#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Event.h"
#include "firmware/TransferProfiles.h"
#include "link/HidLink.h"
#include "link/SerialLink.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// What an engine is made with: the links of the open unit, where it
// reports, what it shares with the window, and what the unit is.
struct TransferParts {
    HidLink& hid;
    SerialLink& serial;
    EventSink& events;
    TransferControl control;
    std::string model;  // the device entry's MODEL text
    int comPort = 0;
};

// The transfers an update can run: each profile row with the engine that
// runs it. The built-in catalog holds the three of TransferProfiles; a test
// makes one with a transfer of its own.
class TransferCatalog {
public:
    using Maker = std::function<std::unique_ptr<TransferEngine>(const TransferParts& parts)>;
    struct Entry {
        const TransferProfile* profile;
        Maker make;
    };

    explicit TransferCatalog(std::vector<Entry> entries);

    static const TransferCatalog& BuiltIn();

    // The rows, in the catalog's order, for the lookups of TransferProfiles.
    TransferProfiles::Rows Profiles() const { return m_profiles; }
    // The engine of a row of the catalog; null for a row it does not hold.
    std::unique_ptr<TransferEngine> Make(const TransferProfile& profile, const TransferParts& parts) const;

private:
    std::vector<Entry> m_entries;
    std::vector<const TransferProfile*> m_profiles;
};
