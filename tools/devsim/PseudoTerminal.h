#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/UniqueFd.h"

namespace devsim {

// A pseudo-terminal pair standing in for a device's line. The device is
// played on the master, which never blocks; the other party (the tool, or
// the code under test) opens the slave by its path. The slave is raw, and
// held open here as well: it keeps its settings between the other party's
// opens, and the pair does not hang up when that party closes it.
class PseudoTerminal {
public:
    struct Options {
        // Packet mode on the master and EXTPROC on the line: every change the
        // other party makes to the line's settings (its speed above all)
        // reaches the master as an arrival of its own, without polling.
        bool watchLineSettings = false;
        // The line as a device's console from the start: this speed, the
        // receiver on, modem lines ignored. Unset, the terminal's own
        // settings made raw.
        std::optional<speed_t> consoleSpeed;
    };

    // What one Read found on the master.
    struct Arrival {
        enum class Kind { Nothing, Data, LineSettings, HangUp };
        Kind kind;
        std::span<const char> bytes;  // Data only; valid until the next Read
    };

    // How a Write ended.
    enum class WriteEnd { Written, Stalled, Stopped, Failed };
    struct WriteResult {
        WriteEnd end;
        std::size_t unwritten;  // bytes that did not go out
    };

    static constexpr std::chrono::milliseconds DEFAULT_WAIT{5000};

    PseudoTerminal();  // throws std::system_error
    explicit PseudoTerminal(const Options& options);  // throws std::system_error
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return m_master.Get(); }
    bool IsOpen() const { return m_master.IsValid(); }
    const std::string& SlavePath() const { return m_slavePath; }

    // A further descriptor on the slave (non-blocking, no controlling
    // terminal, settings untouched). Opened before the other party takes the
    // line, it can watch it from outside: its settings, its input queue.
    UniqueFd OpenSlave() const;
    // Opens the held slave again, with the settings it started with, after a
    // hang-up took it away. Throws std::system_error.
    void ReopenSlave();

    // What the master has, without waiting: at most `most` bytes of data, or
    // (with watchLineSettings) the news that the line's settings changed.
    Arrival Read(std::size_t most = READ_SIZE);
    // Hands every byte already queued on the line to `take`, passing news of
    // the settings over, until nothing is left, the line hung up (that shows
    // at the next wait) or `take` returns false.
    void TakeQueued(const std::function<bool(std::span<const char>)>& take);
    // The speed the other party set on the line, in baud (-1 unknown).
    int LineBaud() const;

    // Writes all of `bytes` to the master, waiting for room in the line's
    // input queue until `limit` has passed in all. A readable `stopFd` (-1:
    // none) ends the wait as Stopped.
    WriteResult Write(std::span<const char> bytes, std::chrono::milliseconds limit, int stopFd = -1) const;
    // Write without a stop; true when every byte went out.
    bool Send(std::string_view bytes, std::chrono::milliseconds limit = DEFAULT_WAIT) const;
    bool Send(std::span<const unsigned char> bytes, std::chrono::milliseconds limit = DEFAULT_WAIT) const;

    // What the other party wrote: up to `count` bytes, fewer when `wait`
    // passes or the master is closed. Receive and Pending read the master as
    // a plain stream; with watchLineSettings, Read tells data from events.
    std::string Receive(std::size_t count, std::chrono::milliseconds wait = DEFAULT_WAIT) const;
    // Whatever the other party wrote that was not received yet, without waiting.
    std::string Pending() const;

    // The device vanishes: the master closes, the slave's users see a hang-up.
    void CloseMaster() { m_master.Reset(); }
    // Both ends go away.
    void Close();

private:
    static constexpr std::size_t READ_SIZE = 4096;

    void OpenHeldSlave();

    Options m_options;
    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
    std::array<char, READ_SIZE + 1> m_packet{};  // the packet-mode status byte, then data
};

}  // namespace devsim
