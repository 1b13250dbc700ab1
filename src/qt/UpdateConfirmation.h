#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "firmware/FirmwareSummary.h"

class QWidget;

// Before an update starts: what it will send (the file's address ranges,
// bytes and records, its S0 header, the rows and frames of this transfer
// with their CRC-32) and to which unit, for the user to confirm. Worked out
// from the file the image was prepared from, as `inspect` does; a tmp.bin
// that no longer matches that file is said plainly.
class UpdateConfirmation {
public:
    struct Request {
        const TransferProfile* transfer = &TransferProfiles::UpsHid();
        std::string file;   // the S19 file the image was prepared from
        std::string model;  // of the open unit
        bool protectSection = false;
        std::string image;  // the prepared tmp.bin
        QString unit;       // as the window names it
    };

    explicit UpdateConfirmation(const Request& request);

    // "Send this firmware to TR3000 — /dev/hidraw3 — SN 0421?"
    QString Question() const;
    // "This firmware sends nothing to ...: the update is not started."
    QString NothingToSend() const;
    // The summary, one fact a line.
    const QStringList& Lines() const { return m_lines; }
    // This update would send no row: there is nothing to confirm.
    bool SendsNothing() const { return m_sendsNothing; }
    // Asks with Yes and No (Yes the default); true for Yes. An update that
    // would send nothing is only told, with OK, and does not go on (false).
    bool Ask(QWidget* parent) const;

private:
    void Describe(const FirmwareSummary& summary, const Request& request);
    void DescribeTransfer(const FirmwareSummary::Update& update, const Request& request);
    QString UnitName() const;

    QString m_unit;
    QStringList m_lines;
    bool m_sendsNothing = false;
};
