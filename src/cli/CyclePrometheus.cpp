#include "cli/CyclePrometheus.h"


namespace {

// A file per round: a queue that is behind only drops rounds that a later one
// makes good.
constexpr std::size_t QUEUE_CAPACITY = 16;

}  // namespace

CyclePrometheus::CyclePrometheus(std::filesystem::path file, PrometheusFile::Unit unit)
    : m_file(std::move(file)), m_unit(std::move(unit)), m_queue(std::make_unique<OutputQueue>(QUEUE_CAPACITY)) {}

void CyclePrometheus::Take(const std::string&, const Event& event) {
    std::lock_guard lock(m_mutex);
    if (const auto* exchange = event.As<ExchangeEvent>()) {
        ++m_roundExchanges;
        m_roundAnswered = m_roundAnswered || exchange->answered;
        if (exchange->answered) {
            m_unit.success = event.wallTime;
        }
        if (exchange->command == "Q1") {
            m_unit.status = exchange->decoded;  // null when the reply did not decode
        }
        PrometheusFile::TakeExchange(m_unit, *exchange);
        return;
    }
    const auto* result = event.As<OperationResult>();
    if (result == nullptr) {
        return;
    }
    if (result->operation == Operation::CycleRound) {
        m_roundEnded = true;
        SetUp(result->Succeeded());
        Rewrite(false);
    } else if (result->operation == Operation::Cycle) {
        // The end of the cycle: the round a stop cut short says what it
        // could, and without any round ended the cycle's outcome is the unit's.
        if (!m_roundEnded) {
            SetUp(result->Succeeded());
        } else if (m_roundExchanges > 0) {
            SetUp(m_roundAnswered);
        }
        Rewrite(true);
    }
}

void CyclePrometheus::SetUp(bool up) {
    m_unit.up = up;
    if (!up) {
        m_unit.status.reset();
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
