#pragma once

#include <array>
#include <span>
#include <string>

#include "base/UniqueFd.h"

class StopSignal;

// A pseudo-terminal pair in raw mode. The simulator works on the master side;
// the tool opens the terminal side by its path. The simulator keeps the
// terminal side open as well, so the pair never hangs up when the tool closes
// it, and the tool can open it again at any time.
//
// The master runs in packet mode and the terminal side carries EXTPROC, so
// that every change the tool makes to the line's settings (its speed above
// all) reaches the master as an event of its own, without polling.
class PseudoTerminal {
public:
    struct Arrival {
        enum class Kind { Nothing, Data, LineSettings, HangUp };
        Kind kind;
        std::span<const char> bytes;  // Data only; valid until the next Read
    };

    PseudoTerminal();  // throws std::system_error
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& TerminalPath() const { return m_terminalPath; }
    int MasterFd() const { return m_master.Get(); }
    bool IsOpen() const { return m_master.IsValid(); }

    // What the master has for us, without waiting.
    Arrival Read();
    // The speed the tool set on the terminal side, in baud (-1 unknown).
    int LineBaud() const;
    // Opens the terminal side again after a hang-up took it away.
    void ReattachTerminal();
    // Writes all bytes unless the tool leaves them unread for too long (the
    // rest is dropped, as a full device queue drops them). False when a stop
    // was requested while waiting.
    bool Write(std::span<const char> bytes, const StopSignal& stop);
    // Both ends go away: the tool sees a hang-up, as when a device is unplugged.
    void Close();

private:
    static constexpr std::size_t READ_SIZE = 4096;

    void OpenTerminal();

    UniqueFd m_master;
    UniqueFd m_terminal;
    std::string m_terminalPath;
    std::array<char, READ_SIZE + 1> m_packet{};  // the packet-mode status byte, then data
};
