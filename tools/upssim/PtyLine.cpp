#include "PtyLine.h"

#include <termios.h>

namespace {

// The UPS's console speed, which the tool opens the port at: so opening it
// changes nothing that a quick command after it could race with.
constexpr speed_t LINE_START_SPEED = B2400;

}  // namespace

PtyLine::PtyLine() { Plug(); }

PtyLine::PtyLine(const std::optional<std::filesystem::path>& rootDir, devsim::FakeHidrawRoot::Entry entry)
    : m_entry(std::move(entry)) {
    m_root.emplace(rootDir, "upssim");
    Plug();
}

void PtyLine::Plug() {
    // Every change the tool makes to the line (its speed above all) is an
    // event of its own on the master.
    m_terminal = std::make_unique<devsim::PseudoTerminal>(
        devsim::PseudoTerminal::Options{.watchLineSettings = true, .consoleSpeed = LINE_START_SPEED});
    if (m_root) {
        m_root->AddDevice(m_entry, *m_terminal);
    }
}

std::string PtyLine::Where() const { return m_root ? m_root->Path().string() : m_terminal->SlavePath(); }

int PtyLine::Fd() const { return IsOpen() ? m_terminal->Master() : -1; }

DeviceLine::Arrival PtyLine::Read(std::size_t most) { return m_terminal->Read(most); }

void PtyLine::TakeQueued(const std::function<bool(std::span<const char>)>& take) {
    if (m_terminal) {
        m_terminal->TakeQueued(take);
    }
}

int PtyLine::LineBaud() const { return IsOpen() ? m_terminal->LineBaud() : -1; }

// Every piece in one write: the tool finds all of them waiting once it has
// read the first, as from a device's queue.
DeviceLine::WriteResult PtyLine::Write(const std::vector<std::string>& pieces, std::chrono::milliseconds limit,
                                       int stopFd) {
    std::string bytes;
    for (const std::string& piece : pieces) {
        bytes += piece;
    }
    if (!IsOpen()) {
        return {WriteEnd::Failed, bytes.size()};
    }
    return m_terminal->Write(bytes, limit, stopFd);
}

void PtyLine::Reattach() { m_terminal->ReopenSlave(); }

// A stopped terminal takes no more output from its writers: their poll()
// never reports room, so a write with a deadline fails.
void PtyLine::Stall() {
    if (IsOpen()) {
        const UniqueFd line = m_terminal->OpenSlave();
        tcflow(line.Get(), TCOOFF);
    }
}

void PtyLine::Unplug() {
    if (m_root) {
        m_root->Unplug(m_entry.number);
    }
    if (m_terminal) {
        m_terminal->Close();
    }
}

void PtyLine::Replug() { Plug(); }
