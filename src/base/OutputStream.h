#pragma once

#include <string>
#include <string_view>

// Standard output or standard error as a writer thread uses it. A write
// waits for room with poll(), beside an interrupter, so that a reader that
// takes nothing holds the writer only until the interrupter is raised, and
// goes out in pieces a pipe takes whole once it has room. The first failure
// is kept and every later write is dropped, so that a closed or full output
// costs nothing more and can be told at the end.
class OutputStream {
public:
    // name: how a reason names it ("standard output").
    OutputStream(int fd, std::string name);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // The descriptor whose readiness cuts a waiting write short (-1: none).
    void SetInterrupter(int fd) { m_interrupter = fd; }

    // False once the stream has failed or a write was cut short.
    bool Write(std::string_view bytes);
    // Without waiting for room: whatever goes out at once, for a last word.
    bool WriteNow(std::string_view bytes);
    // What the stream's own buffers hold reaches its file: the errors a close
    // would give (an NFS file tells a full disk only then), without giving up
    // the descriptor.
    bool CheckClose();

    bool IsTerminal() const;
    int Fd() const { return m_fd; }
    bool Failed() const { return m_error != 0; }
    // The reader went away (EPIPE): a run ends as at a signal.
    bool Broken() const;
    // A write waited for room until the interrupter cut it short.
    bool Interrupted() const { return m_interrupted; }
    // "standard output could not be written: No space left on device"; empty
    // while nothing failed.
    std::string Problem() const;

private:
    bool Fail(int error);

    int m_fd;
    std::string m_name;
    int m_interrupter = -1;
    int m_error = 0;
    bool m_interrupted = false;
    bool m_wrote = false;
};
