#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>

#include "base/UniqueFd.h"

// A pipe for a child's output that the test reads as it likes, or not at
// all: filled up first, it stands for a reader that takes nothing.
struct TestPipe {
    UniqueFd read;
    UniqueFd write;

    TestPipe() {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) == 0) {
            read.Reset(ends[0]);
            write.Reset(ends[1]);
        }
    }
    // Fills the pipe, so that the next write waits for a reader.
    void Fill() const {
        const int flags = fcntl(write.Get(), F_GETFL);
        fcntl(write.Get(), F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(write.Get(), block.data(), block.size()) > 0) {
        }
        fcntl(write.Get(), F_SETFL, flags);
    }
    // Everything the pipe holds now, without waiting.
    std::string Drain() const {
        const int flags = fcntl(read.Get(), F_GETFL);
        fcntl(read.Get(), F_SETFL, flags | O_NONBLOCK);
        std::string all;
        std::array<char, 4096> chunk{};
        for (ssize_t n; (n = ::read(read.Get(), chunk.data(), chunk.size())) > 0;) {
            all.append(chunk.data(), static_cast<std::size_t>(n));
        }
        fcntl(read.Get(), F_SETFL, flags);
        return all;
    }
};
