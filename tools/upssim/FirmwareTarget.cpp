/*
 * Works out the loader's replies from the options and one counter, m_frames. A readiness command
 * sets the counter back to 0 and settles whether the device is ready; every data frame handed over
 * then raises it, and the fault options are compared with the new number. IsDataFrame changes
 * nothing and is the check to make before TakeDataFrame, which relies on the frame's layout.
 */
#include "FirmwareTarget.h"

#include "SerialTransport.h"

namespace {

constexpr char HID_DATA_FRAME_SIZE = '\x10';
constexpr char HID_DATA_LENGTH = '\x08';
constexpr char SERIAL_DATA_FRAME_SIZE = '\x84';
constexpr std::size_t FRAME_HEADER_SIZE = 4;
constexpr const char* READY_MARK = "FLH";

}  // namespace

FirmwareTarget::FirmwareTarget(const SimOptions& options) : m_options(options) {}

bool FirmwareTarget::IsReadinessCommand(const std::string& command) const {
    if (m_options.mode == SimMode::Hid) {
        return command == "DFU" || command == "UDFU";
    }
    return command == "ICP";
}

std::vector<std::string> FirmwareTarget::ReadinessAnswers(const std::optional<std::string>& unknownAnswer) {
    m_frames = 0;
    m_ready = false;
    if (m_options.silent) {
        return {};
    }
    if (m_options.notReady) {
        return unknownAnswer ? std::vector<std::string>{*unknownAnswer} : std::vector<std::string>{};
    }
    // readyOn counts from 1 and must not be lower: 3 gives two unknown-command answers, then the
    // ready reply.
    std::vector<std::string> answers(static_cast<std::size_t>(m_options.readyOn - 1), unknownAnswer.value_or(""));
    answers.push_back(m_options.readyReply);
    // The reply's text decides, so a configured reply without the mark is sent but leaves the
    // device not ready.
    m_ready = m_options.readyReply.find(READY_MARK) != std::string::npos;
    return answers;
}

bool FirmwareTarget::IsDataFrame(const std::string& frame) const {
    if (m_options.mode == SimMode::Hid) {
        return frame.size() > FRAME_HEADER_SIZE && frame[0] == HID_DATA_FRAME_SIZE && frame[3] == HID_DATA_LENGTH;
    }
    return frame.size() == SerialTransport::DATA_FRAME_SIZE && frame[0] == SERIAL_DATA_FRAME_SIZE;
}

Reaction FirmwareTarget::TakeDataFrame(const std::string& frame) {
    const int number = ++m_frames;
    Reaction reaction{"frame " + std::to_string(number), {}, number == m_options.vanishAtFrame,
                      number == m_options.stallAfterFrame};
    if (!reaction.vanish) {
        if (auto answer = FrameAnswer(frame, number)) {
            reaction.answers.push_back(std::move(*answer));
        }
        // The extra CR is an answer of its own and so gets its own report, whereas a doubled RS232
        // echo is one answer of twice the length.
        if (number == m_options.doubleAckFrame && m_options.mode == SimMode::Hid) {
            reaction.answers.push_back("\r");
        }
    }
    return reaction;
}

std::optional<std::string> FirmwareTarget::FrameAnswer(const std::string& frame, int number) const {
    const bool jb1Silence = m_options.jb1 && number <= FRAMES_PER_CARD_RECORD;
    if (m_options.silent || number == m_options.silentFrame || jb1Silence) {
        return std::nullopt;
    }
    if (m_options.mode == SimMode::Hid) {
        return number == m_options.nakFrame ? FRAME_REFUSAL : "\r";
    }
    // Needs a frame that IsDataFrame accepted: 132 bytes less the 4 of the header leave 128 to
    // echo.
    std::string echo = frame.substr(FRAME_HEADER_SIZE);
    if (number == m_options.badEchoFrame) {
        // The first byte is always compared, whatever the data holds.
        echo[0] = static_cast<char>(~echo[0]);
    }
    return number == m_options.doubleEchoFrame ? echo + echo : echo;
}
