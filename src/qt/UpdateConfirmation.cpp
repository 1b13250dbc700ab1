/*
 * Works out what a firmware update would send before it starts, and asks the user whether to go
 * on. The constructor does the reading: it summarises the S19 file for the one requested transfer,
 * and Describe and DescribeTransfer turn that summary into m_lines. Along the way m_sendsNothing
 * may be set, which makes Ask show a plain notice instead of a Yes/No question. Nothing is worked
 * out again later, so a file changed after construction does not alter the text.
 */
#include "qt/UpdateConfirmation.h"

#include <QMessageBox>
#include <algorithm>

#include "base/Crc32.h"
#include "base/FileRead.h"
#include "base/PrintableBytes.h"
#include "dialog/AppText.h"
#include "qt/Latin1Text.h"
#include "qt/PlainTextBox.h"

namespace {

// Far above any image a 64 KiB device takes, in any row size.
constexpr std::size_t IMAGE_LIMIT = 1024 * 1024;

QString Ranges(const std::vector<FirmwareSummary::Range>& ranges) {
    QStringList parts;
    for (const FirmwareSummary::Range& range : ranges) {
        parts.append(ToQString(HexNumber(static_cast<unsigned>(range.first), 4) + "-" +
                               HexNumber(static_cast<unsigned>(range.last), 4)));
    }
    return parts.join(QStringLiteral(", "));
}

// The index into summary.records is the digit of the record type, and types that do not occur are
// left out: counts of 1 at 0, 32 at 1 and 1 at 9 give "S0 1, S1 32, S9 1".
QString RecordCounts(const FirmwareSummary& summary) {
    QStringList parts;
    for (std::size_t type = 0; type < summary.records.size(); ++type) {
        if (summary.records[type] > 0) {
            parts.append(QStringLiteral("S%1 %2").arg(type).arg(summary.records[type]));
        }
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

}  // namespace

UpdateConfirmation::UpdateConfirmation(const Request& request) : m_unit(request.unit) {
    // The span covers just the caller's transfer pointer, so no other transfer is asked for. It
    // points into request, which outlives this call.
    const FirmwareSummary summary = FirmwareSummary::Of(
        request.file, {std::nullopt, request.model, /*acceptBadRecords=*/true, std::span(&request.transfer, 1)});
    Describe(summary, request);
}

void UpdateConfirmation::Describe(const FirmwareSummary& summary, const Request& request) {
    m_lines.append(QStringLiteral("File: ") + QString::fromLocal8Bit(request.file.c_str()));
    // A fault ends the description here with m_sendsNothing still false, so Ask puts the Yes/No
    // question with the fault among its lines.
    if (summary.fault) {
        m_lines.append(QStringLiteral("It cannot be read as it is now: ") + ToQString(*summary.fault));
        return;
    }
    m_lines.append(QStringLiteral("S0 header: ") + ToQString(QuotedBytes(summary.header)));
    m_lines.append(QStringLiteral("Records: ") + RecordCounts(summary));
    m_lines.append(QStringLiteral("Data: %1 bytes at %2").arg(summary.dataBytes).arg(Ranges(summary.ranges)));
    if (summary.badRecords) {
        m_lines.append(QStringLiteral("Damaged records, used as they are read: ") + ToQString(*summary.badRecords));
    }
    const auto update = std::find_if(summary.updates.begin(), summary.updates.end(),
                                     [&request](const FirmwareSummary::Update& one) { return one.transfer == request.transfer; });
    // The end test must come first, since update may be dereferenced only when one was found. A
    // missing entry has no reason to quote, so the line then ends without one.
    if (update == summary.updates.end() || update->fault) {
        m_lines.append(QStringLiteral("This update cannot be prepared from it") +
                       (update == summary.updates.end() ? QString() : QStringLiteral(": ") + ToQString(*update->fault)));
        return;
    }
    DescribeTransfer(*update, request);
}

void UpdateConfirmation::DescribeTransfer(const FirmwareSummary::Update& update, const Request& request) {
    // A transfer without a protectSection value fits either setting; one with a value must equal
    // the requested setting. The first fit is taken, and if there is none, no "Sends" line is
    // added.
    const auto transfer =
        std::find_if(update.transfers.begin(), update.transfers.end(), [&request](const FirmwareSummary::Transfer& one) {
            return !one.protectSection || *one.protectSection == request.protectSection;
        });
    if (transfer != update.transfers.end() && transfer->rowsSent == 0) {
        m_sendsNothing = true;
        m_lines.append(QStringLiteral("Sends no row: the update does not start; leaves out ") +
                       Ranges(transfer->leftOut));
    } else if (transfer != update.transfers.end()) {
        QString sends = QStringLiteral("Sends: %1 rows of %2 bytes in %3 frames (%4 bytes, CRC-32 %5)")
                            .arg(transfer->rowsSent)
                            .arg(update.rowSize)
                            .arg(transfer->frames)
                            .arg(transfer->frameBytes)
                            .arg(ToQString(Crc32::Text(transfer->crc32)));
        if (!transfer->leftOut.empty()) {
            sends += QStringLiteral("; leaves out ") + Ranges(transfer->leftOut);
        }
        m_lines.append(sends);
    }
    // What goes is tmp.bin: it must still be what this file makes.
    int error = 0;
    // An image that cannot be read counts as a mismatch, just like one with another CRC-32. Either
    // way a line is added for the user to judge; the question is still asked.
    const std::optional<std::string> image = ReadRegularFile(request.image, IMAGE_LIMIT, error);
    if (!image || Crc32::Of(*image) != update.imageCrc32) {
        m_lines.append(QStringLiteral("tmp.bin is not what this file makes now: the file or tmp.bin changed since "
                                      "the preparation"));
    }
}

QString UpdateConfirmation::UnitName() const {
    return m_unit.isEmpty() ? QStringLiteral("the open unit") : m_unit;
}

QString UpdateConfirmation::Question() const {
    return QStringLiteral("Send this firmware to %1?").arg(UnitName());
}

QString UpdateConfirmation::NothingToSend() const {
    return QStringLiteral("This firmware sends nothing to %1: the update is not started.").arg(UnitName());
}

bool UpdateConfirmation::Ask(QWidget* parent) const {
    // With no row to send there is nothing to agree to, so the result is false however the box is
    // closed.
    if (m_sendsNothing) {
        QMessageBox box(QMessageBox::Information, QLatin1String(APP_CAPTION), NothingToSend(), QMessageBox::Ok, parent);
        box.setInformativeText(m_lines.join(QLatin1Char('\n')));
        ShowAsPlainText(box);
        box.exec();
        return false;
    }
    QMessageBox box(QMessageBox::Question, QLatin1String(APP_CAPTION), Question(), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(m_lines.join(QLatin1Char('\n')));
    ShowAsPlainText(box);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the window counts as No, so only a deliberate Yes, by click or by Enter on
    // the default button, returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
