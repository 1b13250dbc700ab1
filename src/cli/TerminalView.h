#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dialog/DialogView.h"

// The dialog's view on a terminal: log lines go to standard output, message
// boxes to standard error as "CAPTION: TEXT", and controls are plain values.
// A box never waits for input; the open-file dialog answers with the path
// given on the command line.
class TerminalView : public DialogView {
public:
    void SetFileDialogAnswer(std::optional<std::string> path);

    void EnableControl(int id, bool enable) override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) override;
    void LimitText(int id, int maxChars) override;
    void SetCheck(int id, bool checked) override;
    bool GetCheck(int id) override;
    void SetProgress(int id, int position) override;
    void AddDeviceItem(const std::string& text) override;
    void SelectDevice(int index) override;
    int SelectedDevice() override;
    void AppendLog(const std::string& line) override;
    void ClearLog() override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                              const std::string& defaultExtension,
                                              const std::string& initialName) override;

    bool IsEnabled(int id);
    int DeviceItemCount();
    std::string LastLogLine();
    // Remembers whether any of these lines gets logged from now on.
    void WatchFor(std::set<std::string> lines);
    bool SawWatchedLine();

private:
    std::mutex m_mutex;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checks;
    std::vector<std::string> m_deviceItems;
    int m_selected = -1;
    std::optional<std::string> m_fileAnswer;
    std::string m_lastLogLine;
    std::set<std::string> m_watchedLines;
    bool m_sawWatchedLine = false;
};
