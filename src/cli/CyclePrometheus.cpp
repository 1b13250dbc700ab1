#include "cli/CyclePrometheus.h"

#include "dialog/CTestDlg.h"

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
        if (event.answered) {
            m_unit.success = event.wallTime;
        }
        if (event.command == "Q1") {
            m_unit.variables = event.variables;  // empty when the reply did not decode
        }
        return;
    }
    if (event.kind != Event::Kind::Result || !event.result) {
        return;
    }
    const std::string& operation = event.result->operation;
    const bool round = operation == CTestDlg::CYCLE_ROUND;
    // The end of the cycle tells about a last round only when none ended before.
    if (round || (operation == CYCLE_OPERATION && !m_roundEnded)) {
        m_roundEnded = m_roundEnded || round;
        m_unit.up = event.result->Succeeded();
        if (!m_unit.up) {
            m_unit.variables.clear();
        }
        Rewrite(!round);
    } else if (operation == CYCLE_OPERATION) {
        Rewrite(true);
    }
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
