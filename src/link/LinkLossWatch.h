#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/Interrupter.h"
#include "base/UniqueFd.h"

// Watches an open device for its end while nobody talks to it: a hang-up or
// an error on its descriptor (the device unplugged, the other end of a
// pseudo-terminal closed) or its node taken out of its folder. Then it says
// why, once, from a thread of its own, and watches no more. Woken by poll()
// and inotify, never by polling.
//
// The descriptor is borrowed: the owner of the device destroys the watch
// before it closes it.
class LinkLossWatch {
public:
    using OnLoss = std::function<void(const std::string& reason)>;

    LinkLossWatch(int fd, std::filesystem::path node, OnLoss onLoss);
    // Ends the watch and waits for its thread.
    ~LinkLossWatch();
    LinkLossWatch(const LinkLossWatch&) = delete;
    LinkLossWatch& operator=(const LinkLossWatch&) = delete;

private:
    void Run();
    // Whether the inotify events waiting name the node as gone.
    bool NodeRemoved();
    // Whether the device hangs up within a moment.
    bool HungUp() const;
    std::string NodeGoneReason() const;

    int m_fd;
    std::filesystem::path m_node;
    OnLoss m_onLoss;
    UniqueFd m_inotify;
    Interrupter m_stop;
    // Last: it starts once everything above is there.
    std::jthread m_thread;
};
