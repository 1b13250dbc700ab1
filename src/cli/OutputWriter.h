#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/OutputQueue.h"
#include "cli/RunOutput.h"
#include "cli/StopRequest.h"

class OutputStream;

// The run's writer: whatever the run shows goes through it to the output
// that formats it (text or JSON), on a thread of its own, so that no engine,
// dialog or unit ever waits on a terminal or a pipe. It takes the dialog's
// events like any subscriber (and the command line's own rows, notes and
// results), each at once; when nothing reads the output and its queue is
// full, what comes is counted as lost and the run goes on.
//
// At the end, Conclude writes what is queued and the result last, and the
// verdict it returns counts the output's own failures: a run whose output
// was lost, or could not be written or closed, is not a success.
class OutputWriter : public RunOutput {
public:
    // Some seconds of the busiest output (several units sending firmware),
    // and about a megabyte and a half of memory.
    static constexpr std::size_t QUEUE_CAPACITY = 4096;
    // After a stop, output that takes nothing for this long is given up.
    static constexpr std::chrono::milliseconds QUIET_AFTER_STOP{100};

    // shown: the output that formats and writes; streams: where it writes
    // (their failures count); lastWord: standard error, for the reason of a
    // failure of the output itself when the output cannot carry it.
    OutputWriter(RunOutput& shown, std::vector<OutputStream*> streams, OutputStream& lastWord, bool json,
                 std::size_t capacity = QUEUE_CAPACITY);
    ~OutputWriter() override;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Run once, on the writer's thread, when a reader of the output has gone
    // (a broken pipe): the run ends as it does at a signal.
    void OnReaderGone(std::function<void()> action);
    // For people (text), a reader that goes away (`| head`) ends the run
    // quietly, as other tools do: without a word of it. Where the output is
    // the whole work (--help, list), the run still succeeds: the reader took
    // what it wanted. JSON is for programs, which read their output whole.
    void QuietWhenReaderGoes(bool outputIsTheWork);

    bool Shows(const Event& event) const override;
    void Take(const std::string& unit, const Event& event) override;
    void Row(const std::string& text, const nlohmann::ordered_json& fields) override;
    void Note(const std::string& unit, const std::string& text) override;
    void UnitFinished(const std::string& unit, const RunVerdict& verdict) override;
    // Queued like the rest, but never dropped.
    void Finish(const RunVerdict& verdict, const UnitVerdicts& units) override;

    // Writes everything queued, then the result; a stop gives up output that
    // takes nothing (QUIET_AFTER_STOP). The verdict, with what the output
    // itself lost or failed at.
    RunVerdict Conclude(RunVerdict verdict, const UnitVerdicts& units, StopRequest& stop);

private:
    enum class Kind { Record, Kept, Spare };
    void Queue(std::function<void()> write, Kind kind = Kind::Record);
    void AfterWrite();
    // Why the output failed (the first stream that did, else what was lost);
    // counted into the verdict. Empty when nothing failed.
    std::string Account(RunVerdict& verdict) const;
    // The output failed only as its reader went away, and is to say nothing of it.
    bool ReaderLeftQuietly() const;

    RunOutput& m_shown;
    std::vector<OutputStream*> m_streams;
    OutputStream& m_lastWord;
    bool m_json;
    std::function<void()> m_onReaderGone;
    std::atomic<bool> m_readerGone{false};
    bool m_quietWhenReaderGoes = false;
    bool m_outputIsTheWork = false;
    OutputQueue m_queue;  // last: its thread runs jobs that use the above
};
