#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "FirmwareTarget.h"
#include "Reaction.h"
#include "SimOptions.h"
#include "Transport.h"

class UpsModel;

// The simulated device's side of the conversation, apart from any transport:
// it answers console commands from the UPS model, plays the firmware loader
// after a readiness check that it passed, and follows the speed of the line.
//
// A passed check puts it into the transfer until the end frame, a command,
// or (RS232) the tool leaving 9600 baud. Over RS232 the answer to "ICP"
// waits until the tool has set the line to 9600 baud, since the tool reads
// it only after reopening the port at that rate. A line that does not tell
// its speed (-1: a USB serial function) gets that answer once the loader
// has had the time to start, in which the tool reopens its port.
class DeviceSession {
public:
    static constexpr int SERIAL_TRANSFER_BAUD = 9600;
    static constexpr int UNKNOWN_BAUD = -1;
    static constexpr std::chrono::milliseconds SERIAL_LOADER_START{1000};

    DeviceSession(UpsModel& model, const SimOptions& options, int lineBaud);

    // How the transport is to cut what comes next.
    Framing CurrentFraming() const { return m_state == State::Transfer ? Framing::Transfer : Framing::Console; }
    int LineBaud() const { return m_lineBaud; }

    Reaction Take(const Message& message);
    // The line's settings were seen, after a change or a hang-up.
    Reaction LineSeen(int baud);
    // The tool's side of the line went away: a transfer under way is over.
    void HungUp();

private:
    enum class State { Console, AwaitingTransferSpeed, Transfer };

    Reaction TakeCommand(const std::string& command);
    Reaction TakeFrame(const std::string& frame);

    UpsModel& m_model;
    FirmwareTarget m_firmware;
    bool m_serial;
    int m_lineBaud;
    State m_state = State::Console;
    bool m_stream;
    int m_vanishAtCommand;
    int m_commands = 0;
    std::vector<std::string> m_heldAnswers;
    // A transfer reached its end frame: the unit restarts into its new firmware.
    bool m_updated = false;
    std::chrono::steady_clock::time_point m_restartedAt{};
    std::chrono::milliseconds m_restartTime;
    bool m_reenumerates;
};
