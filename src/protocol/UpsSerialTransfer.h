#pragma once

#include "link/SerialLink.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// UPS firmware over RS232 at 9600 baud: one 132-byte frame per record, which
// the UPS echoes back. Afterwards the port goes back to 2400 baud; after a
// failure it is reopened once here and once more at the very end. The
// double reopening is how the UPS has always been left, and it is wanted.
class UpsSerialTransfer : public TransferEngine {
public:
    UpsSerialTransfer(SerialLink& link, EventSink& events, TransferControl control, int comPort);

    int RecordSize() const override { return RECORD_SIZE; }
    RecordStep Plan(std::span<const unsigned char> record) const override;
    RecordStep SendRecord(std::span<const unsigned char> record) override;
    bool SendEndFrame() override;
    void AfterFailure() override;
    ClosingReport Closing(bool succeeded) const override;
    // The last step, after the closing report: the console's rate again.
    void RestoreConsoleRate();

    static constexpr int RECORD_SIZE = 132;

private:
    SerialLink& m_link;
    EventSink& m_events;
    TransferControl m_control;
    int m_comPort;
    int m_recordsSent = 0;
};
