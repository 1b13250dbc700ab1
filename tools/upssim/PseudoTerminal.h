#pragma once

#include <span>
#include <string>

#include "link/UniqueFd.h"

class StopSignal;

// A pseudo-terminal pair in raw mode. The simulator works on the master side;
// the tool opens the terminal side by its path. The simulator keeps the
// terminal side open as well, so the pair never hangs up when the tool closes
// it, and the tool can open it again at any time.
class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& TerminalPath() const { return m_terminalPath; }
    int MasterFd() const { return m_master.Get(); }

    // Opens the terminal side again after a hang-up took it away.
    void ReattachTerminal();
    // Writes all bytes unless the tool leaves them unread for too long (the
    // rest is dropped, as a full device queue drops them). False when a stop
    // was requested while waiting.
    bool Write(std::span<const char> bytes, const StopSignal& stop);

private:
    void OpenTerminal();

    UniqueFd m_master;
    UniqueFd m_terminal;
    std::string m_terminalPath;
};
