#pragma once

#include <chrono>
#include <span>
#include <string>

class ByteRecorder;
class PseudoTerminal;
class StopSignal;
class Transport;
class UpsModel;

// The serving loop: waits on the pseudo-terminal and the stop signal, hands
// what the tool sends to the transport, and sends the model's answers back.
class Simulator {
public:
    struct Parts {
        PseudoTerminal& terminal;
        Transport& transport;
        const UpsModel& model;
        ByteRecorder& recorder;
        const StopSignal& stop;
        std::chrono::milliseconds delay;
    };

    explicit Simulator(const Parts& parts) : m_parts(parts) {}

    // Serves until SIGTERM or SIGINT; the process's exit code.
    int Run();

private:
    enum class Outcome { Serving, Stopped };

    Outcome Take(std::span<const char> bytes);
    Outcome Answer(const std::string& command);

    Parts m_parts;
};
