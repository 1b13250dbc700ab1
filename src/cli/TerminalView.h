#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogView.h"

// The dialog's view on the command line: controls are plain values, a box
// never waits for input, and nobody is there to answer a question or choose
// a file (the run gives the dialog its file and answers as arguments). The
// events go to the run's writer, which subscribes to the dialog's log itself.
class TerminalView : public DialogView {
public:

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
    std::mutex m_mutex;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checks;
    std::vector<std::string> m_deviceItems;
    int m_selected = -1;
};
