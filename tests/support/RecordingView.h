#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogView.h"

// A view for the tests: keeps every log line, detail, control state, message
// box and enable call the dialog's events carry, and answers file dialogs
// from a script. Safe to call from worker threads; tests wait on what they
// expect with a deadline.
class RecordingView : public DialogView {
public:
    struct Box {
        std::string text;
        std::string caption;
    };
    struct EnableCall {
        int id;
        bool enable;
    };

    void Deliver(const Event& event) override;
    void ShowText(int id, const std::string& text) override;
    void LimitText(int id, int maxChars) override;
    void ShowCheck(int id, bool checked) override;
    void ShowDevices(const std::vector<std::string>& items, int selected) override;
    void ClearLog() override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& question, const std::string& caption) override;
    std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                              const std::string& defaultExtension,
                                              const std::string& initialName) override;
    void ShowAboutBox() override;
    void ReleaseWorkers() override;
    void DeviceLost(const std::string& reason) override;

    // Script: the answer to every question (default No) and the questions asked.
    void AnswerQuestionsWith(bool yes);
    std::vector<std::string> Questions();
    // Script: the answers of the next open-file dialogs, in order (nothing = cancel).
    void QueueFileAnswer(std::optional<std::string> answer);

    // Snapshots. What the controls show: the text of an edit box or a
    // percent field, a check box, the device combo box's selection.
    std::string GetControlText(int id);
    bool GetCheck(int id);
    int SelectedDevice();
    std::vector<std::string> Log();
    // How many log lines read exactly so.
    long Count(const std::string& line);
    std::vector<std::string> Details();
    std::vector<ExchangeEvent> Exchanges();
    std::vector<OperationResult> Results();
    std::vector<Box> Boxes();
    std::vector<EnableCall> EnableCalls();
    void ClearEnableCalls();
    std::optional<bool> Enabled(int id);
    std::vector<int> ProgressPositions(int id);
    std::vector<std::string> DeviceItems();
    int MaxTextLength(int id);
    int AboutBoxes();
    int Releases();
    std::vector<std::vector<FileFilter>> FileDialogFilters();
    std::vector<std::string> FileDialogExtensions();

    // Waits until the log holds a line equal to `line` (counting from the
    // first line), or the deadline passes; true when it came.
    bool WaitForLine(const std::string& line,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until the open unit was told lost (after CTestDlg::WatchUnits);
    // the reason, or nothing when the deadline passed first.
    std::optional<std::string> WaitForLoss(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until pred(log) holds, or the deadline passes.
    bool WaitForLog(const std::function<bool(const std::vector<std::string>&)>& pred,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10));

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log;
    std::vector<std::string> m_details;
    std::vector<ExchangeEvent> m_exchanges;
    std::vector<OperationResult> m_results;
    std::vector<Box> m_boxes;
    std::vector<EnableCall> m_enableCalls;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_texts;
    std::map<int, int> m_limits;
    std::map<int, bool> m_checks;
    std::map<int, std::vector<int>> m_progress;
    std::vector<std::string> m_deviceItems;
    int m_selected = -1;
    std::deque<std::optional<std::string>> m_fileAnswers;
    std::vector<std::string> m_questions;
    bool m_questionAnswer = false;
    std::vector<std::vector<FileFilter>> m_fileFilters;
    std::vector<std::string> m_fileExtensions;
    int m_aboutBoxes = 0;
    int m_releases = 0;
    std::vector<std::string> m_losses;
};
