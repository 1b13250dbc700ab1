#pragma once

#include <memory>
#include <optional>

#include "DeviceLine.h"
#include "devsim/FakeHidrawRoot.h"
#include "devsim/PseudoTerminal.h"

// The device's line as a pseudo-terminal: an RS232 line whose other end the
// tool opens by its path, or, with a fake hidraw entry in a root, the node of
// a HID device. Every change the tool makes to the line's settings reaches
// the device, as the speed does on a real wire.
class PtyLine : public DeviceLine {
public:
    // A serial line. Throws std::system_error.
    PtyLine();
    // The HID device `entry` in a fake root in `rootDir` (a temporary folder
    // without one). Throws std::system_error or std::filesystem::filesystem_error.
    PtyLine(const std::optional<std::filesystem::path>& rootDir, devsim::FakeHidrawRoot::Entry entry);

    // Where the tool finds the device: the root, or the terminal's path.
    std::string Where() const;

    int Fd() const override;
    bool IsOpen() const override { return m_terminal && m_terminal->IsOpen(); }
    Arrival Read(std::size_t most) override;
    void TakeQueued(const std::function<bool(std::span<const char>)>& take) override;
    int LineBaud() const override;
    WriteResult Write(const std::vector<std::string>& pieces, std::chrono::milliseconds limit, int stopFd) override;
    void Reattach() override;
    void Stall() override;
    void Unplug() override;
    void Replug() override;

private:
    void Plug();

    std::optional<devsim::FakeHidrawRoot> m_root;
    devsim::FakeHidrawRoot::Entry m_entry;
    std::unique_ptr<devsim::PseudoTerminal> m_terminal;
};
