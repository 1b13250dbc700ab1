#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/HidLink.h"

namespace devsim {

// A HID link played from a script, for the protocol's tests and fuzz
// targets: the input reports it will deliver (a missing one is a time-out),
// and the write that fails. It keeps every output report written.
class ScriptedHidLink : public HidLink {
public:
    explicit ScriptedHidLink(int inputLength = 9, int outputLength = 36)
        : m_inputLength(inputLength), m_outputLength(outputLength) {}

    // The data bytes of the next input report, which comes when a read waits
    // for it; nothing: the read times out.
    void Answer(std::optional<std::string> data) { m_answers.push_back({std::move(data), false}); }
    // The next input report is there already: a read that does not wait takes it.
    void Waiting(std::string data) { m_answers.push_back({std::move(data), true}); }
    // From now on, every report written is answered with a CR, as a device
    // that takes every frame does.
    void AcknowledgeWrites() { m_acknowledgeWrites = true; }
    // The write with this number (from 1) fails.
    void FailWrite(int number) { m_failingWrite = number; }

    const std::vector<std::string>& Written() const { return m_written; }

    bool IsOpen() const override { return true; }
    bool WriteReport(const unsigned char* data, int count) override;
    bool ReadReport(std::span<unsigned char> dest) override;
    bool ReadWaitingReport(std::span<unsigned char> dest) override;
    // A scripted answer comes within any wait; a missing one never does.
    bool ReadReportWithin(std::span<unsigned char> dest, std::chrono::milliseconds) override { return ReadReport(dest); }
    void DiscardInput() override { ++m_discards; }
    LinkFault LastFault() const override { return m_fault; }
    void Interrupt() override {}
    int InputReportByteLength() const override { return m_inputLength; }
    int OutputReportByteLength() const override { return m_outputLength; }

    int Discards() const { return m_discards; }

private:
    struct Input {
        std::optional<std::string> data;
        bool waiting;
    };

    void Deliver(const std::string& data, std::span<unsigned char> dest) const;

    int m_inputLength;
    int m_outputLength;
    std::deque<Input> m_answers;
    bool m_acknowledgeWrites = false;
    std::vector<std::string> m_written;
    int m_failingWrite = 0;
    int m_discards = 0;
    LinkFault m_fault;
};

}  // namespace devsim
