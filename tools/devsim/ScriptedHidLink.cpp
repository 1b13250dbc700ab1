/*
 * Plays a HID link from a queue of scripted answers. Writes are recorded and may add an answer at
 * the back; reads take from the front. A failure sets m_fault, which a later success does not
 * clear.
 */
#include "devsim/ScriptedHidLink.h"

#include <algorithm>

namespace devsim {

bool ScriptedHidLink::WriteReport(const unsigned char* data, int count) {
    if (static_cast<int>(m_written.size()) + 1 == m_failingWrite) {
        // The empty entry keeps the count moving: with write 3 failing, write 4 works again.
        m_written.emplace_back();
        m_fault = {LinkFault::Kind::Gone, 5};
        return 0;
    }
    // With the default length of 36 a report holds 35 bytes: shorter data is padded with zeros,
    // longer data cut.
    std::string report(static_cast<std::size_t>(m_outputLength - 1), '\0');
    std::copy_n(data, std::min(count, m_outputLength - 1), report.begin());
    m_written.push_back(std::move(report));
    if (m_acknowledgeWrites) {
        Answer("\r");
    }
    return 1;
}

bool ScriptedHidLink::ReadReport(std::span<unsigned char> dest) {
    // A scripted time-out is used up by one read, while an empty queue times out each time.
    if (m_answers.empty() || !m_answers.front().data) {
        if (!m_answers.empty()) {
            m_answers.pop_front();
        }
        m_fault = {LinkFault::Kind::TimedOut, 0};
        return 0;
    }
    const std::string data = *m_answers.front().data;
    m_answers.pop_front();
    Deliver(data, dest);
    return 1;
}

bool ScriptedHidLink::ReadWaitingReport(std::span<unsigned char> dest) {
    // Only the front counts, and a refused answer stays queued for ReadReport.
    if (m_answers.empty() || !m_answers.front().waiting) {
        m_fault = {LinkFault::Kind::TimedOut, 0};
        return 0;
    }
    return ReadReport(dest);
}

void ScriptedHidLink::Deliver(const std::string& data, std::span<unsigned char> dest) const {
    for (std::size_t i = 0; i < data.size() && i < dest.size() && i + 1 < static_cast<std::size_t>(m_inputLength); ++i) {
        dest[i] = static_cast<unsigned char>(data[i]);
        if (data[i] == '\r') {
            break;
        }
    }
}

}  // namespace devsim
