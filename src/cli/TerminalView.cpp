/*
 * Keeps the state of the dialog's controls in two maps, a list and an index, so that what the
 * dialog sets can be read back without a window. One mutex guards all of them, so calls from
 * different threads do not collide. Calls that would need a screen or a person do nothing, or
 * answer no or with no file.
 */
#include "cli/TerminalView.h"

void TerminalView::Deliver(const Event&) {}

void TerminalView::SetControlText(int id, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[id] = text;
}

std::string TerminalView::GetControlText(int id) {
    std::lock_guard lock(m_mutex);
    // An id that was never set reads as an empty text, and the lookup adds it to the map, so even
    // this read changes shared state.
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

bool TerminalView::AskYesNo(const std::string&, const std::string&) { return false; }

std::optional<std::string> TerminalView::OpenFileDialog(const std::vector<FileFilter>&, const std::string&,
                                                        const std::string&) {
    return std::nullopt;
}

int TerminalView::DeviceItemCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_deviceItems.size());
}
