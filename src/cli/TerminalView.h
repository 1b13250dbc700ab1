#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/UnitEvents.h"
#include "dialog/DialogView.h"

// The dialog's view on the command line: every event goes to the run's
// output (text or JSON), and controls are plain values. A box never waits
// for input; the open-file dialog answers with the path given on the
// command line.
class TerminalView : public DialogView {
public:
    // unit: the name the events carry ("" for a run on one device).
    TerminalView(UnitEvents& output, std::string unit);

    void SetFileDialogAnswer(std::optional<std::string> path);
    // The answer to every question: whether the run was told to go on.
    void SetQuestionAnswer(bool yes);

    void Deliver(const Event& event) override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) override;
    void LimitText(int id, int maxChars) override;
    void SetCheck(int id, bool checked) override;
    bool GetCheck(int id) override;
    void AddDeviceItem(const std::string& text) override;
    void SelectDevice(int index) override;
    int SelectedDevice() override;
    void ClearLog() override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& question, const std::string& caption) override;
    std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                              const std::string& defaultExtension,
                                              const std::string& initialName) override;

    int DeviceItemCount();

private:
    UnitEvents& m_output;
    const std::string m_unit;
    std::mutex m_mutex;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checks;
    std::vector<std::string> m_deviceItems;
    int m_selected = -1;
    std::optional<std::string> m_fileAnswer;
    bool m_questionAnswer = false;
};
