/*
 * Puts a queue between the run and the output that formats it. Each call is packed with copies of
 * its arguments into a job, and the queue's thread later runs it against the shown output and
 * checks the streams for a reader that has gone. Conclude ends the run: it drains the queue, adds
 * the output's own failures to the verdict, writes the result and closes the streams.
 */
#include "cli/OutputWriter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/OutputStream.h"
#include "cli/TextOutput.h"

OutputWriter::OutputWriter(RunOutput& shown, std::vector<OutputStream*> streams, OutputStream& lastWord, bool json,
                           std::size_t capacity)
    : m_shown(shown), m_streams(std::move(streams)), m_lastWord(lastWord), m_json(json), m_queue(capacity) {
    for (OutputStream* stream : m_streams) {
        // Gives each stream the queue's interrupt descriptor, so that a write that blocks can be
        // broken off when the queue gives up.
        stream->SetInterrupter(m_queue.InterruptFd());
    }
}

OutputWriter::~OutputWriter() {
    // Giving up comes first, while the streams still hold the descriptor; it is then taken from
    // them because it belongs to the queue, which is about to go.
    m_queue.GiveUp();
    for (OutputStream* stream : m_streams) {
        stream->SetInterrupter(-1);
    }
}

void OutputWriter::OnReaderGone(std::function<void()> action) { m_onReaderGone = std::move(action); }

bool OutputWriter::Shows(const Event& event) const { return m_shown.Shows(event); }

void OutputWriter::Take(const std::string& unit, const Event& event) {
    // Asked on the caller's thread, so an event that is not shown is neither copied nor given room
    // in the queue.
    if (!m_shown.Shows(event)) {
        return;
    }
    // The step that takes a bar away is not made good by a later one.
    const auto* progress = event.As<ProgressEvent>();
    // Progress with a text is spare, as a later step replaces it; progress with an empty text
    // takes the bar away and is queued as a record.
    const bool step = progress != nullptr && !progress->text.empty();
    Queue([this, unit, event] { m_shown.Take(unit, event); }, step ? Kind::Spare : Kind::Record);
}

void OutputWriter::Row(const std::string& text, const nlohmann::ordered_json& fields) {
    Queue([this, text, fields] { m_shown.Row(text, fields); });
}

void OutputWriter::Note(const std::string& unit, const std::string& text) {
    Queue([this, unit, text] { m_shown.Note(unit, text); });
}

void OutputWriter::UnitFinished(const std::string& unit, const RunVerdict& verdict) {
    Queue([this, unit, verdict] { m_shown.UnitFinished(unit, verdict); });
}

void OutputWriter::Finish(const RunVerdict& verdict, const UnitVerdicts& units) {
    Queue([this, verdict, units] { m_shown.Finish(verdict, units); }, Kind::Kept);
}

void OutputWriter::Queue(std::function<void()> write, Kind kind) {
    auto job = [this, write = std::move(write)] {
        write();
        AfterWrite();
    };
    switch (kind) {
        case Kind::Record:
            m_queue.Post(std::move(job));
            break;
        case Kind::Kept:
            m_queue.PostKept(std::move(job));
            break;
        case Kind::Spare:
            m_queue.PostSpare(std::move(job));
            break;
    }
}

void OutputWriter::AfterWrite() {
    for (const OutputStream* stream : m_streams) {
        // The exchange makes the action run at most once, however many streams break or jobs
        // follow.
        if (stream->Broken() && !m_readerGone.exchange(true) && m_onReaderGone) {
            m_onReaderGone();
        }
    }
}

// The streams are closed before the last accounting, so a failure to close still turns the
// returned verdict into a failure, though the result is already written.
RunVerdict OutputWriter::Conclude(RunVerdict verdict, const UnitVerdicts& units, StopRequest& stop) {
    // The action uses this object's queue, so it is taken back once the draining is over.
    stop.SetAction([this] { m_queue.GiveUpWhenQuiet(QUIET_AFTER_STOP); });
    bool written = m_queue.Drain();
    verdict.lost = m_queue.Lost();
    // Done before the result is queued, so that the result written already tells of events lost so
    // far.
    Account(verdict);
    if (written) {
        Finish(verdict, units);
        written = m_queue.Drain();
        verdict.lost = m_queue.Lost();
    }
    stop.SetAction(nullptr);
    for (OutputStream* stream : m_streams) {
        stream->CheckClose();
    }
    const std::string problem = Account(verdict);
    // A JSON result that was written carries the reason; text has no place for it.
    const bool told = m_json && written &&
                      std::none_of(m_streams.begin(), m_streams.end(), [](const OutputStream* s) { return s->Failed(); });
    if (!problem.empty() && !told) {
        m_lastWord.WriteNow(TextOutput::DETAIL_PREFIX + problem + "\n");
    }
    return verdict;
}

// Can be called repeatedly: only a verdict that is still a success is changed, so a failure of the
// run itself keeps its exit code and reason. The problem is returned in either case.
std::string OutputWriter::Account(RunVerdict& verdict) const {
    std::string problem;
    for (const OutputStream* stream : m_streams) {
        if (problem.empty() && stream->Failed()) {
            problem = stream->Problem();
        }
    }
    // Losses are named only when no stream failed. With lost at 1 the text says "1 event of it was
    // not written", with 3 "3 events of it were not written".
    if (problem.empty() && verdict.lost > 0) {
        problem = "the output fell behind and " + std::to_string(verdict.lost) +
                  (verdict.lost == 1 ? " event of it was" : " events of it were") +
                  " not written: nothing read it in time";
    }
    if (!problem.empty() && verdict.Ok()) {
        verdict.exit = EXIT_FAILED;
        verdict.reason = problem;
    }
    return problem;
}
