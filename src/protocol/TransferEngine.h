#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Crc32.h"
#include "base/Event.h"
#include "firmware/TransferProfile.h"
#include "protocol/TransferControl.h"

// The data frames a transfer wrote to its link, in the order written: how
// many and their CRC-32, so that a record can prove which image went out.
class SentFrames {
public:
    void Add(std::span<const unsigned char> frame) {
        ++m_count;
        m_crc.Add(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
    }
    std::size_t Count() const { return m_count; }
    std::uint32_t Crc() const { return m_crc.Value(); }

private:
    std::size_t m_count = 0;
    Crc32 m_crc;
};

// One firmware transfer protocol: how the records of tmp.bin go to the
// device. What the transfer is (record size, frames, which records go, its
// lines) is its profile; an engine adds what its device does with the
// frames. TransferRun drives it record by record; the dialog frames it.
class TransferEngine {
public:
    // The records go by the rules of the model's family, where the profile
    // tells families apart.
    TransferEngine(const TransferProfile& profile, EventSink& events, TransferControl control,
                   ModelFamily family = ModelFamily::None);
    virtual ~TransferEngine() = default;

    const TransferProfile& Profile() const { return m_profile; }

    // Before the first record; false when stopped.
    virtual bool Begin(std::span<const unsigned char> image) {
        static_cast<void>(image);
        return true;
    }
    // What SendRecord will do with a record under the present settings:
    // Sent, Skipped or Finished (never Failed); nothing goes to the device.
    RecordStep Plan(std::span<const unsigned char> record) const;
    // Sends or skips one whole record, with the profile's lines.
    RecordStep SendRecord(std::span<const unsigned char> record);
    // The end-of-file frame after a successful loop; true when it was written.
    virtual bool SendEndFrame() = 0;
    // After a failed or cancelled loop, before the closing report.
    virtual void AfterFailure() {}
    // The last step, after the closing report (and before the version is
    // asked after it): the link as the console finds it again.
    virtual void Finish() {}
    virtual ClosingReport Closing(bool succeeded) const { return m_profile.Closing(succeeded); }

    const SentFrames& Sent() const { return m_sent; }

protected:
    // The frames of a record the rules let through, in order; false (logged)
    // when one was not accepted or the transfer was stopped.
    virtual bool SendFrames(std::span<const unsigned char> record) = 0;
    // After each record, sent, skipped or failed.
    virtual void AfterRecord() {}

    EventSink& m_events;
    TransferControl m_control;
    SentFrames m_sent;

private:
    const TransferProfile& m_profile;
    const TransferProfile::RecordRules& m_records;
};
