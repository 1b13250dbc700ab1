#include "cli/TerminalView.h"

#include <unistd.h>

#include <cstdio>

void TerminalView::SetFileDialogAnswer(std::optional<std::string> path) {
    std::lock_guard lock(m_mutex);
    m_fileAnswer = std::move(path);
}

void TerminalView::EnableControl(int id, bool enable) {
    std::lock_guard lock(m_mutex);
    m_enabled[id] = enable;
}

void TerminalView::SetControlText(int id, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[id] = text;
}

std::string TerminalView::GetControlText(int id) {
    std::lock_guard lock(m_mutex);
    return m_texts[id];
}

void TerminalView::LimitText(int, int) {}

void TerminalView::SetCheck(int id, bool checked) {
    std::lock_guard lock(m_mutex);
    m_checks[id] = checked;
}

bool TerminalView::GetCheck(int id) {
    std::lock_guard lock(m_mutex);
    return m_checks[id];
}

void TerminalView::SetProgress(int, int position) {
    if (isatty(STDERR_FILENO) == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    constexpr int BAR_WIDTH = 40;
    const int filled = position * BAR_WIDTH / 100;
    std::fprintf(stderr, "\r[%-*s] %3d %%", BAR_WIDTH, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 position);
    if (position >= 100) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void TerminalView::AddDeviceItem(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_deviceItems.push_back(text);
}

void TerminalView::SelectDevice(int index) {
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < static_cast<int>(m_deviceItems.size())) {
        m_selected = index;
    }
}

int TerminalView::SelectedDevice() {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

void TerminalView::AppendLog(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lastLogLine = line;
    m_sawWatchedLine = m_sawWatchedLine || m_watchedLines.count(line) != 0;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TerminalView::ClearLog() {}

void TerminalView::MessageBox(const std::string& text, const std::string& caption) {
    std::lock_guard lock(m_mutex);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

std::optional<std::string> TerminalView::OpenFileDialog(const std::vector<FileFilter>&,
                                                        const std::string&, const std::string&) {
    std::lock_guard lock(m_mutex);
    return m_fileAnswer;
}

bool TerminalView::IsEnabled(int id) {
    std::lock_guard lock(m_mutex);
    return m_enabled[id];
}

int TerminalView::DeviceItemCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_deviceItems.size());
}

std::string TerminalView::LastLogLine() {
    std::lock_guard lock(m_mutex);
    return m_lastLogLine;
}

void TerminalView::WatchFor(std::set<std::string> lines) {
    std::lock_guard lock(m_mutex);
    m_watchedLines = std::move(lines);
    m_sawWatchedLine = false;
}

bool TerminalView::SawWatchedLine() {
    std::lock_guard lock(m_mutex);
    return m_sawWatchedLine;
}
