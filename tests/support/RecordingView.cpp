/*
 * Stands in for a window: it records what the dialog shows and answers its questions from what the
 * test has set beforehand. Events come in through Deliver, direct view calls through the other
 * methods, and both fill the same fields under m_mutex, so workers and the test can use the view
 * at once. The getters return copies, which stay as they were while recording goes on. Changes to
 * the log and losses wake m_changed, on which the wait methods sleep.
 */
#include "RecordingView.h"

#include <algorithm>

void RecordingView::Deliver(const Event& event) {
    std::lock_guard lock(m_mutex);
    // An event of a type not listed here records nothing and only wakes the waiters, who test
    // their condition again.
    if (const auto* line = event.As<LineEvent>()) {
        m_log.push_back(line->text);
    } else if (const auto* detail = event.As<DetailEvent>()) {
        m_details.push_back(detail->text);
    } else if (const auto* box = event.As<BoxEvent>()) {
        m_boxes.push_back({box->text, box->caption});
    } else if (const auto* progress = event.As<ProgressEvent>()) {
        // The text lands in the same map as ShowText, so GetControlText returns whichever came
        // last. The bar keeps every position, so a test can check the whole course.
        m_texts[progress->field] = progress->text;
        m_progress[progress->bar].push_back(progress->percent);
    } else if (const auto* state = event.As<StateEvent>()) {
        // Kept twice: the list holds each call in order, repeats included, and the map only the
        // latest state.
        m_enableCalls.push_back({state->control, state->enabled});
        m_enabled[state->control] = state->enabled;
    } else if (const auto* exchange = event.As<ExchangeEvent>()) {
        m_exchanges.push_back(*exchange);
    } else if (const auto* result = event.As<OperationResult>()) {
        m_results.push_back(*result);
    }
    m_changed.notify_all();
}

void RecordingView::ShowText(int id, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[id] = text;
    m_changed.notify_all();
}

std::string RecordingView::GetControlText(int id) {
    std::lock_guard lock(m_mutex);
    // A control that was never given a text reads as empty.
    return m_texts[id];
}

// The limit is only recorded; ShowText does not cut its text to it.
void RecordingView::LimitText(int id, int maxChars) {
    std::lock_guard lock(m_mutex);
    m_limits[id] = maxChars;
}

void RecordingView::ShowCheck(int id, bool checked) {
    std::lock_guard lock(m_mutex);
    m_checks[id] = checked;
}

bool RecordingView::GetCheck(int id) {
    std::lock_guard lock(m_mutex);
    // A control never checked or unchecked reads as false.
    return m_checks[id];
}

void RecordingView::ShowDevices(const std::vector<std::string>& items, int selected) {
    std::lock_guard lock(m_mutex);
    m_deviceItems = items;
    m_selected = selected;
}

int RecordingView::SelectedDevice() {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

void RecordingView::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
    // Waiters are woken here too, since a condition may hold for an empty log.
    m_changed.notify_all();
}

// The box itself came as an event; nobody is there to dismiss it.
void RecordingView::MessageBox(const std::string&, const std::string&) {}

// Returns at once with the preset answer, which holds for every question until AnswerQuestionsWith
// changes it.
bool RecordingView::AskYesNo(const std::string& question, const std::string&) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back(question);
    return m_questionAnswer;
}

void RecordingView::AnswerQuestionsWith(bool yes) {
    std::lock_guard lock(m_mutex);
    m_questionAnswer = yes;
}

std::vector<std::string> RecordingView::Questions() {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

std::optional<std::string> RecordingView::OpenFileDialog(const std::vector<FileFilter>& filters,
                                                         const std::string& defaultExtension,
                                                         const std::string&) {
    std::lock_guard lock(m_mutex);
    // Recorded before the answer is looked up, so a call without one counts too. Filters and
    // extensions at the same index belong to the same call.
    m_fileFilters.push_back(filters);
    m_fileExtensions.push_back(defaultExtension);
    // With no answer queued the dialog gets nullopt, the same as when a test queues nullopt
    // itself. Queued answers are used up in order, one per call.
    if (m_fileAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
}

void RecordingView::ShowAboutBox() {
    std::lock_guard lock(m_mutex);
    ++m_aboutBoxes;
}

void RecordingView::ReleaseWorkers() {
    std::lock_guard lock(m_mutex);
    ++m_releases;
}

void RecordingView::QueueFileAnswer(std::optional<std::string> answer) {
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(std::move(answer));
}

// Works on a copy from Log(), which takes the lock itself, so no lock is taken here.
long RecordingView::Count(const std::string& line) {
    const std::vector<std::string> log = Log();
    return std::count(log.begin(), log.end(), line);
}

std::vector<std::string> RecordingView::Log() {
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> RecordingView::Details() {
    std::lock_guard lock(m_mutex);
    return m_details;
}

std::vector<ExchangeEvent> RecordingView::Exchanges() {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::vector<OperationResult> RecordingView::Results() {
    std::lock_guard lock(m_mutex);
    return m_results;
}

std::vector<RecordingView::Box> RecordingView::Boxes() {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<RecordingView::EnableCall> RecordingView::EnableCalls() {
    std::lock_guard lock(m_mutex);
    return m_enableCalls;
}

// Forgets the calls but not the states, so Enabled() still answers afterwards.
void RecordingView::ClearEnableCalls() {
    std::lock_guard lock(m_mutex);
    m_enableCalls.clear();
}

// Nothing means that no state event has come for this control, which is different from disabled.
std::optional<bool> RecordingView::Enabled(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_enabled.find(id);
    if (it == m_enabled.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<int> RecordingView::ProgressPositions(int id) {
    std::lock_guard lock(m_mutex);
    return m_progress[id];
}

std::vector<std::string> RecordingView::DeviceItems() {
    std::lock_guard lock(m_mutex);
    return m_deviceItems;
}

// Returns -1 when no limit was set for the control.
int RecordingView::MaxTextLength(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_limits.find(id);
    return it == m_limits.end() ? -1 : it->second;
}

int RecordingView::AboutBoxes() {
    std::lock_guard lock(m_mutex);
    return m_aboutBoxes;
}

int RecordingView::Releases() {
    std::lock_guard lock(m_mutex);
    return m_releases;
}

std::vector<std::vector<FileFilter>> RecordingView::FileDialogFilters() {
    std::lock_guard lock(m_mutex);
    return m_fileFilters;
}

std::vector<std::string> RecordingView::FileDialogExtensions() {
    std::lock_guard lock(m_mutex);
    return m_fileExtensions;
}

// Looks at the whole log, so a line that came before the call counts at once. To wait for a
// repeat, call ClearLog() first or compare Count().
bool RecordingView::WaitForLine(const std::string& line, std::chrono::milliseconds deadline) {
    return WaitForLog(
        [&line](const std::vector<std::string>& log) {
            for (const std::string& entry : log) {
                if (entry == line) {
                    return true;
                }
            }
            return false;
        },
        deadline);
}

bool RecordingView::WaitForLog(const std::function<bool(const std::vector<std::string>&)>& pred,
                               std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, after each wake-up and once more at the deadline.
    // It runs with m_mutex held, so pred should use the log it is given and not call back into the
    // view.
    return m_changed.wait_for(lock, deadline, [&] { return pred(m_log); });
}

void RecordingView::DeviceLost(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    m_losses.push_back(reason);
    m_changed.notify_all();
}

// Returns the first loss and leaves it in the list, so a second call gives the same reason without
// waiting.
std::optional<std::string> RecordingView::WaitForLoss(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, deadline, [this] { return !m_losses.empty(); })) {
        return std::nullopt;
    }
    return m_losses.front();
}
