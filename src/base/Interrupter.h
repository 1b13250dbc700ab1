#pragma once

#include "base/UniqueFd.h"

// Cuts every wait short that watches it: a raised interrupter makes those
// waits end at once, and keeps doing so until it is cleared. Backed by an
// eventfd, so that poll() sees it beside the device it waits on.
class Interrupter {
public:
    Interrupter();  // throws std::system_error when no eventfd can be had
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    void Raise();
    void Clear();
    bool IsRaised() const;
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};
