/*
 * Plays the device's half of a recorded session on a pseudo-terminal and checks the tool's half
 * byte by byte. Run waits for the stop signal, the terminal or the next answer's time. SendDue
 * moves m_next over the device's answers and rate changes, and Take moves it over what the tool
 * should send, with m_matched as the offset inside the current record. The first difference ends
 * both sending and matching, but Run goes on until the stop, when Finish also looks for records
 * the tool never sent.
 */
#include "ReplayPlayer.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "StopSignal.h"
#include "devsim/PseudoTerminal.h"

namespace {

using Arrival = devsim::PseudoTerminal::Arrival;

constexpr int MAX_HANGUPS_IN_A_ROW = 3;
constexpr std::chrono::milliseconds WRITE_LIMIT{1000};
constexpr std::size_t SHOWN_LIMIT = 48;

}  // namespace

ReplayPlayer::ReplayPlayer(const Recording& recording, devsim::PseudoTerminal& terminal, const StopSignal& stop,
                           bool fullSpeed)
    : m_recording(recording), m_terminal(terminal), m_stop(stop), m_fullSpeed(fullSpeed) {}

int ReplayPlayer::Run() {
    for (;;) {
        const std::optional<Clock::time_point> due = m_differs ? std::nullopt : SendDue(false);
        // Without a due time the poll has no limit: the next step is then up to the tool, or the
        // replay already differs.
        int timeout = -1;
        if (due) {
            // Rounding up matters: 0.4 ms left becomes 1 ms, where rounding down would give 0 and
            // spin until the answer is due. A time already past is raised to 0, since poll takes a
            // negative timeout as no limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            timeout = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        std::array<pollfd, 2> waits{{{m_stop.Fd(), POLLIN, 0}, {m_terminal.Master(), POLLIN, 0}}};
        if (poll(waits.data(), waits.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("upssim: poll");
            return 1;
        }
        if (waits[0].revents != 0) {
            // The tool may have written its last bytes just before it ended
            // and the stop came: they count, as they were sent.
            TakeWaiting();
            return Finish() ? 0 : EXIT_DIFFERS;
        }
        if (waits[1].revents == 0) {
            continue;
        }
        const Arrival arrival = m_terminal.Read();
        if (arrival.kind == Arrival::Kind::Data) {
            m_hangupsInARow = 0;
            Take(arrival.bytes);
        } else if (arrival.kind == Arrival::Kind::HangUp) {
            // Data sets the count back, so only hang-ups with none in between add up, and the
            // fourth ends the run instead of reopening forever.
            if (++m_hangupsInARow > MAX_HANGUPS_IN_A_ROW) {
                std::fprintf(stderr, "upssim: the pseudo-terminal keeps hanging up\n");
                return 1;
            }
            try {
                m_terminal.ReopenSlave();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "upssim: %s\n", e.what());
                return 1;
            }
        }
    }
}

std::optional<ReplayPlayer::Clock::time_point> ReplayPlayer::SendDue(bool catchUp) {
    const auto& records = m_recording.records;
    // Stops in front of the next record the tool has to send, so no answer goes out before the
    // bytes it followed in the recording.
    while (m_next < records.size() && records[m_next].direction != Record::Direction::Out) {
        const Record& record = records[m_next];
        if (record.direction == Record::Direction::Set) {
            // What the device sent after the tool set the line's rate waits
            // for that rate, as the tool reads it only then.
            if (!catchUp && m_terminal.LineBaud() != record.baud) {
                // There is no time to name here: the rate is compared again on the next call, once
                // something has woken Run.
                return std::nullopt;
            }
            ++m_next;
            continue;
        }
        // Recorded times count from the last tool record that was matched in full. If that had t =
        // 2.0 and this answer has 2.3, it is due 300 ms after the match; a smaller t than the
        // anchor's makes it due at once.
        const auto due = m_anchor + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(record.t - m_anchorT, 0.0)));
        if (!m_fullSpeed && !catchUp && Clock::now() < due) {
            return due;
        }
        // A failed write is reported but does not count as a difference, and the replay moves on
        // to the next record.
        if (m_terminal.Write(record.bytes, WRITE_LIMIT, m_stop.Fd()).end != devsim::PseudoTerminal::WriteEnd::Written) {
            std::fprintf(stderr, "upssim: replay: the tool did not take the answer of line %d\n", record.line);
        }
        ++m_next;
    }
    return std::nullopt;
}

bool ReplayPlayer::Take(std::span<const char> bytes) {
    const auto& records = m_recording.records;
    // Goes byte by byte because one read may hold the end of one command and the start of the
    // next, with recorded answers to send in between.
    for (std::size_t i = 0; i < bytes.size() && !m_differs; ++i) {
        // The tool went on before the recorded device's answer was due: it gets it now.
        SendDue(true);
        if (m_next >= records.size()) {
            Differs("the tool sent " + Shown(std::string(bytes.subspan(i).data(), bytes.size() - i)) +
                    " after the recording ended");
            break;
        }
        const Record& record = records[m_next];
        m_received += bytes[i];
        if (bytes[i] != record.bytes[m_matched]) {
            // Fills up m_received for the message, but not beyond the record's length. With a
            // 5-byte record that differs at offset 2 and 5 more bytes at hand, min(5, 2) adds 2,
            // so both texts show 5 bytes.
            const std::size_t rest = std::min(bytes.size() - i - 1, record.bytes.size() - m_matched - 1);
            m_received.append(bytes.data() + i + 1, rest);
            Differs("line " + std::to_string(record.line) + " has the tool send " + Shown(record.bytes) +
                    ", it sent " + Shown(m_received) + " (first difference at byte " + std::to_string(m_matched + 1) +
                    ")");
            break;
        }
        if (++m_matched == record.bytes.size()) {
            // Starting the clock anew at each full match keeps a slow or quick tool from shifting
            // all later answers.
            m_anchor = Clock::now();
            m_anchorT = record.t;
            m_matched = 0;
            m_received.clear();
            ++m_next;
        }
    }
    return !m_differs;
}

void ReplayPlayer::TakeWaiting() {
    m_terminal.TakeQueued([this](std::span<const char> bytes) { return Take(bytes); });
}

bool ReplayPlayer::Finish() {
    if (m_differs) {
        return false;
    }
    const auto& records = m_recording.records;
    // Answers and rate changes still open are no difference; only bytes the tool owed are. A
    // nonzero m_matched means that the first such record arrived in part.
    for (std::size_t i = m_next; i < records.size(); ++i) {
        if (records[i].direction == Record::Direction::Out) {
            Differs("line " + std::to_string(records[i].line) + " has the tool send " + Shown(records[i].bytes) +
                    (m_matched > 0 ? ", it sent only " + Shown(m_received) : ", it sent nothing more"));
            return false;
        }
    }
    return true;
}

void ReplayPlayer::Differs(const std::string& what) {
    m_differs = true;
    std::fprintf(stderr, "upssim: replay differs: %s\n", what.c_str());
    std::fflush(stderr);
}

// Printable, with the zero fill of a HID report left out.
std::string ReplayPlayer::Shown(const std::string& bytes) const {
    std::string view = bytes;
    if (m_recording.mode == SimMode::Hid) {
        // The report-ID byte and the zero fill say nothing of the command.
        if (!view.empty() && view.front() == '\0') {
            view.erase(0, 1);
        }
        while (!view.empty() && view.back() == '\0') {
            view.pop_back();
        }
    }
    std::string text = "\"";
    for (std::size_t i = 0; i < view.size() && i < SHOWN_LIMIT; ++i) {
        // The conversion to unsigned keeps bytes from 0x80 up from turning negative where char is
        // signed, which would pass the wrong value to the range tests and the hex output.
        const auto byte = static_cast<unsigned char>(view[i]);
        if (byte == '\r') {
            text += "\\r";
        } else if (byte == '"' || byte == '\\') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    // The limit counts bytes, not printed characters, so the dots appear from the 49th byte on,
    // however long the escapes made the text.
    return text + (view.size() > SHOWN_LIMIT ? "...\"" : "\"");
}
