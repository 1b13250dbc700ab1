#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Crc32.h"

// What one record of a transfer came to.
enum class RecordStep {
    Sent,      // acknowledged; go on
    Skipped,   // left out (protected range); go on
    Finished,  // the transfer ends here as a success
    Failed,    // the transfer ends here as a failure (already logged)
};

// The closing report of a transfer: its log line and its message box.
struct ClosingReport {
    std::string line;
    std::string box;
};

// The closing report of both UPS transfers, over HID and over RS232.
ClosingReport UpsClosingReport(bool succeeded);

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
// device. TransferRun drives it record by record; the dialog frames it.
class TransferEngine {
public:
    virtual ~TransferEngine() = default;

    // Bytes per tmp.bin record.
    virtual int RecordSize() const = 0;
    // Data frames a record that is sent makes.
    virtual int FramesPerRecord() const { return 1; }
    // Whether "Cancel Update" is looked at before each record.
    virtual bool HonoursCancel() const { return true; }
    // Before the first record; false when stopped.
    virtual bool Begin(std::span<const unsigned char> image) {
        static_cast<void>(image);
        return true;
    }
    // What SendRecord will do with a record under the present settings:
    // Sent, Skipped or Finished (never Failed); nothing goes to the device.
    virtual RecordStep Plan(std::span<const unsigned char> record) const = 0;
    // Sends or skips one whole record.
    virtual RecordStep SendRecord(std::span<const unsigned char> record) = 0;
    // The end-of-file frame after a successful loop; true when it was written.
    virtual bool SendEndFrame() = 0;
    // After a failed or cancelled loop, before the closing report.
    virtual void AfterFailure() {}
    virtual ClosingReport Closing(bool succeeded) const = 0;
    // The last step, after the closing report (and before the version is
    // asked after it): the link as the console finds it again.
    virtual void Finish() {}

    const SentFrames& Sent() const { return m_sent; }

protected:
    SentFrames m_sent;
};
