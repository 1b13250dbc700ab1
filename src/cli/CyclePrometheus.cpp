#include "cli/CyclePrometheus.h"

#include "dialog/CycleJob.h"

namespace {

// A file per round: a queue that is behind only drops rounds that a later one
// makes good.
constexpr std::size_t QUEUE_CAPACITY = 16;
constexpr const char* CYCLE_OPERATION = "cycle";

}  // namespace

CyclePrometheus::CyclePrometheus(std::filesystem::path file, PrometheusFile::Unit unit)
    : m_file(std::move(file)), m_unit(std::move(unit)), m_queue(std::make_unique<OutputQueue>(QUEUE_CAPACITY)) {}

void CyclePrometheus::Take(const std::string&, const Event& event) {
    std::lock_guard lock(m_mutex);
    if (event.kind == Event::Kind::Status) {
        ++m_roundExchanges;
        m_roundAnswered = m_roundAnswered || event.answered;
        if (event.answered) {
            m_unit.success = event.wallTime;
        }
        if (event.command == "Q1") {
            m_unit.variables = event.variables;  // empty when the reply did not decode
        }
        PrometheusFile::TakeExchange(m_unit, event);
        return;
    }
    if (event.kind != Event::Kind::Result || !event.result) {
        return;
    }
    const std::string& operation = event.result->operation;
    if (operation == CYCLE_ROUND_RESULT) {
        m_roundEnded = true;
        SetUp(event.result->Succeeded());
        Rewrite(false);
    } else if (operation == CYCLE_OPERATION) {
        // The end of the cycle: the round a stop cut short says what it
        // could, and without any round ended the cycle's outcome is the unit's.
        if (!m_roundEnded) {
            SetUp(event.result->Succeeded());
        } else if (m_roundExchanges > 0) {
            SetUp(m_roundAnswered);
        }
        Rewrite(true);
    }
}

void CyclePrometheus::SetUp(bool up) {
    m_unit.up = up;
    if (!up) {
        m_unit.variables.clear();
    }
    m_roundExchanges = 0;
    m_roundAnswered = false;
}

void CyclePrometheus::Rewrite(bool last) {
    OutputQueue::Job write = [this, unit = m_unit] {
        std::string problem;
        if (!PrometheusFile::Write(m_file, {unit}, problem) && m_problem.empty()) {
            m_problem = problem;
        }
    };
    if (last) {
        m_queue->PostKept(std::move(write));
    } else {
        m_queue->PostSpare(std::move(write));
    }
}

bool CyclePrometheus::Finish(std::string& problem) {
    m_queue->Drain();
    m_queue.reset();
    problem = m_problem;
    return problem.empty();
}
