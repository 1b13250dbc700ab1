/*
 * Turns the messages and line events of one simulated device into Reactions. Commands go to the
 * model or, when they check readiness, through the firmware as well; data frames go to the
 * firmware. All paths share m_state, which CurrentFraming reports, so the framing can differ from
 * one message to the next. On a serial line that tells its speed, readiness answers are parked in
 * m_heldAnswers until LineSeen brings 9600 baud.
 */
#include "DeviceSession.h"

#include <cctype>

#include "UpsModel.h"

namespace {

// A command as one line of the speed log: control bytes would break it.
std::string Printable(const std::string& command) {
    std::string text;
    for (const char byte : command) {
        text += std::isprint(static_cast<unsigned char>(byte)) != 0 ? byte : '.';
    }
    return text;
}

std::string WithoutCr(std::string answer) {
    std::erase(answer, '\r');
    return answer;
}

}  // namespace

DeviceSession::DeviceSession(UpsModel& model, const SimOptions& options, int lineBaud)
    : m_model(model),
      m_firmware(options),
      m_serial(options.mode == SimMode::Serial),
      m_lineBaud(lineBaud),
      m_stream(options.stream),
      m_vanishAtCommand(options.vanishAtCommand),
      m_restartTime(options.restartTime),
      m_reenumerates(options.reenumerate) {}

Reaction DeviceSession::Take(const Message& message) {
    return message.kind == Message::Kind::Command ? TakeCommand(message.bytes) : TakeFrame(message.bytes);
}

Reaction DeviceSession::TakeCommand(const std::string& command) {
    // Any command abandons a transfer or a held answer, so an answer to an earlier check can't go
    // out after a newer command.
    m_state = State::Console;
    m_heldAnswers.clear();
    // Commands count from 1, those ignored during a restart included, so a vanishAtCommand of 0
    // matches none.
    Reaction reaction{"command " + Printable(command), {}, ++m_commands == m_vanishAtCommand};
    // A new command ends the stream of the last one.
    reaction.stream = std::string();
    if (m_updated && std::chrono::steady_clock::now() < m_restartedAt) {
        return reaction;  // restarting: nobody listens
    }
    if (!m_firmware.IsReadinessCommand(command)) {
        if (auto answer = m_model.Answer(command, m_updated); answer && m_stream) {
            reaction.stream = WithoutCr(std::move(*answer));
        } else if (answer) {
            reaction.answers.push_back(std::move(*answer));
        }
        return reaction;
    }
    std::vector<std::string> answers = m_firmware.ReadinessAnswers(m_model.Answer(command));
    if (m_serial && !answers.empty() && m_lineBaud == UNKNOWN_BAUD) {
        reaction.answers = std::move(answers);
        reaction.pause = SERIAL_LOADER_START;
        m_state = m_firmware.Ready() ? State::Transfer : State::Console;
    } else if (m_serial && !answers.empty()) {
        // Nothing goes out yet: LineSeen releases these answers, and only then does the framing
        // change.
        m_heldAnswers = std::move(answers);
        m_state = State::AwaitingTransferSpeed;
    } else {
        reaction.answers = std::move(answers);
        m_state = m_firmware.Ready() ? State::Transfer : State::Console;
    }
    return reaction;
}

Reaction DeviceSession::TakeFrame(const std::string& frame) {
    if (m_firmware.IsDataFrame(frame)) {
        return m_firmware.TakeDataFrame(frame);
    }
    // Whatever is not a data frame ends the transfer. m_updated then stays set, and TakeCommand
    // ignores commands until m_restartedAt.
    m_state = State::Console;
    m_updated = true;
    m_restartedAt = std::chrono::steady_clock::now() + m_restartTime;
    Reaction reaction{"end", {}, false};
    if (m_reenumerates) {
        reaction.restart = m_restartTime;
    }
    return reaction;
}

Reaction DeviceSession::LineSeen(int baud) {
    Reaction reaction;
    if (baud == UNKNOWN_BAUD) {
        return reaction;
    }
    // Only a change makes an event, but the state checks below run for an unchanged speed too.
    if (baud != m_lineBaud) {
        m_lineBaud = baud;
        reaction.event = "line";
    }
    if (!m_serial) {
        return reaction;
    }
    if (m_state == State::AwaitingTransferSpeed && baud == SERIAL_TRANSFER_BAUD) {
        reaction.answers = std::move(m_heldAnswers);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        m_heldAnswers.clear();
        m_state = m_firmware.Ready() ? State::Transfer : State::Console;
    } else if (m_state == State::Transfer && baud != SERIAL_TRANSFER_BAUD) {
        // A serial transfer lives only at 9600 baud: a switch to 2400, say, puts the session back
        // to console framing.
        m_state = State::Console;
    }
    return reaction;
}

void DeviceSession::HungUp() {
    // An answer held for 9600 baud still waits: the tool may be reopening.
    if (m_state == State::Transfer) {
        m_state = State::Console;
    }
}
