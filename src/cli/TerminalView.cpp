#include "cli/TerminalView.h"

#include <unistd.h>

#include <cstdio>

void TerminalView::SetFileDialogAnswer(std::optional<std::string> path) {
    std::lock_guard lock(m_mutex);
    m_fileAnswer = std::move(path);
}

void TerminalView::Deliver(const Event& event) {
    std::lock_guard lock(m_mutex);
    switch (event.kind) {
        case Event::Kind::Line:
            std::fwrite(event.text.data(), 1, event.text.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            break;
        case Event::Kind::Detail:
            std::fprintf(stderr, "brevantolemory-cli: %s\n", event.text.c_str());
            std::fflush(stderr);
            break;
        case Event::Kind::Box:
            std::fprintf(stderr, "%s: %s\n", event.caption.c_str(), event.text.c_str());
            std::fflush(stderr);
            break;
        case Event::Kind::Progress:
            ShowProgress(event.percent);
            break;
        case Event::Kind::State:
        case Event::Kind::Status:
        case Event::Kind::Result:
            break;
    }
}

void TerminalView::ShowProgress(int percent) {
    if (isatty(STDERR_FILENO) == 0) {
        return;
    }
    constexpr int BAR_WIDTH = 40;
    const int filled = percent * BAR_WIDTH / 100;
    std::fprintf(stderr, "\r[%-*s] %3d %%", BAR_WIDTH, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 percent);
    if (percent >= 100) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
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

void TerminalView::ClearLog() {}

// The box was printed when it came as an event; nobody is there to dismiss it.
void TerminalView::MessageBox(const std::string&, const std::string&) {}

std::optional<std::string> TerminalView::OpenFileDialog(const std::vector<FileFilter>&,
                                                        const std::string&, const std::string&) {
    std::lock_guard lock(m_mutex);
    return m_fileAnswer;
}

int TerminalView::DeviceItemCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_deviceItems.size());
}
