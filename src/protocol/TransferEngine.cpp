#include "protocol/TransferEngine.h"

TransferEngine::TransferEngine(const TransferProfile& profile, EventSink& events, TransferControl control,
                               ModelFamily family)
    : m_events(events), m_control(control), m_profile(profile), m_records(profile.RecordsFor(family)) {}

RecordStep TransferEngine::Plan(std::span<const unsigned char> record) const {
    return m_records.StepFor(record[1] * 256U + record[2], m_control.protectSection != 0);
}

RecordStep TransferEngine::SendRecord(std::span<const unsigned char> record) {
    const TransferProfile::AddressRule* rule =
        m_records.RuleFor(record[1] * 256U + record[2], m_control.protectSection != 0);
    RecordStep step = RecordStep::Sent;
    if (rule != nullptr) {
        m_events.Line(rule->line);
        step = rule->step;
    } else if (!SendFrames(record)) {
        step = RecordStep::Failed;
    } else if (*m_records.sentLine != '\0') {
        m_events.Line(m_records.sentLine);
    }
    AfterRecord();
    return step;
}
