#pragma once

#include <deque>
#include <string>
#include <vector>

#include "link/SerialLineReader.h"
#include "link/SerialLink.h"

namespace devsim {

// A serial link played from a script, for the protocol's fuzz targets and
// tests: the chunks of bytes the device sends (each arrives when the reader
// waits for more), then a hang-up or silence. Its reads go through the link's
// own line reader, so the script exercises the real waiting logic; a wait
// with nothing scripted returns at once as a time-out would.
class ScriptedSerialLink : public SerialLink {
public:
    void Arrive(std::string chunk) { m_source.chunks.push_back(std::move(chunk)); }
    // After the scripted chunks the line hangs up instead of staying silent.
    void HangUpAtTheEnd() { m_source.hangUp = true; }
    // A UPS in a firmware transfer: every 132-byte frame written is echoed
    // with its 128 data bytes.
    void EchoFrames() { m_echo = true; }

    const std::string& Written() const { return m_written; }

    bool Open(int, int) override { return true; }
    void Close() override {}
    int Write(const unsigned char* data, int length) override;
    bool WriteFailed() const override { return false; }
    int BytesWritten() const override { return m_lastWrite; }
    bool Drain() override { return true; }
    // A scripted chunk arrives only when the call may wait.
    int ReadWithin(unsigned char* buffer, int limit, std::chrono::milliseconds wait) override;
    bool ReadExact(unsigned char* buffer, int count, int timeoutSeconds) override;
    bool ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) override;
    void DiscardInput() override { m_source.queued.clear(); }
    LinkFault LastFault() const override { return m_reader.Fault(); }
    void Interrupt() override {}

private:
    class Source : public SerialByteSource {
    public:
        int ReadQueued(unsigned char* buffer, int limit) override;
        Wait WaitReadable(Clock::time_point deadline) override;
        int LastError() const override { return 0; }

        std::deque<std::string> chunks;
        std::string queued;
        bool hangUp = false;
    };

    Source m_source;
    SerialLineReader m_reader;
    std::string m_written;
    int m_lastWrite = 0;
    bool m_echo = false;
};

}  // namespace devsim
