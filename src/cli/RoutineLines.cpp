/*
 * Collects the exact log lines that count as routine, once at construction, from fixed texts, the
 * run's file name and all transfer profiles. IsRoutine then looks a line up, so a line that
 * matches nothing here stays visible.
 */
#include "cli/RoutineLines.h"

#include "dialog/AppText.h"
#include "firmware/Preparation.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferRun.h"

namespace {

// Used for a profile's general record rules and for those of each family, so lines that differ by
// family are known too.
void AddRecordLines(std::set<std::string>& lines, const TransferProfile::RecordRules& records) {
    lines.insert(records.sentLine);
    for (const TransferProfile::AddressRule& rule : records.rules) {
        lines.insert(rule.line);
    }
}

}  // namespace

RoutineLines::RoutineLines(const std::string& file)
    : m_lines{LOG_SEPARATOR,
              OPEN_HID_LINE,
              HID_FOUND_LINE,
              OPEN_SERIAL_LINE,
              CLOSE_HID_LINE,
              CLOSE_SERIAL_LINE,
              UPS_FILE_NAME_LINE,
              USB_FILE_NAME_LINE,
              PreparationStep::S19_BUILT,
              PreparationStep::ROWS_BUILT,
              PreparationStep::TEXT_WRITTEN,
              PreparationStep::IMAGE_WRITTEN,
              TransferRun::END_FRAME_SENT_LINE} {
    if (!file.empty()) {
        m_lines.insert(file);
    }
    // Every profile is gathered, not just the one a run uses, as the constructor is not told which
    // that is.
    for (const TransferProfile* transfer : TransferProfiles::All()) {
        AddRecordLines(m_lines, transfer->records);
        for (const TransferProfile::FamilyRules& family : transfer->familyRecords) {
            AddRecordLines(m_lines, family.records);
        }
        m_lines.insert(transfer->texts.mapOk);
        m_lines.insert(transfer->texts.frameAccepted);
        // Over RS232 the check's "completed" comes before the transfer: a
        // person would take it for its end.
        m_lines.insert(transfer->readiness.startedLine);
    }
    // An empty text in a profile would otherwise make an empty log line count as routine.
    m_lines.erase("");
}

bool RoutineLines::IsRoutine(const std::string& line) const {
    if (m_lines.count(line) != 0) {
        return true;
    }
    // "Com1 Is Opened!"
    return line.starts_with("Com") && line.ends_with(COM_OPENED_SUFFIX);
}
