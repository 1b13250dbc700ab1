/*
 * Picks the answer to a command by precedence: silence, the version after an update, Q1, the
 * action commands, then the preset table, with the unknown reply for the rest. Replying to all
 * skips the middle steps. Each answer ends in a CR and the trailing bytes.
 */
#include "UpsModel.h"

namespace {

constexpr const char* Q1_COMMAND = "Q1";

}  // namespace

UpsModel::UpsModel(const SimOptions& options)
    : m_presetReplies{
          // Q1 tells the UPS's state (UpsState).
          {"F", "#230.0 004 048.0 50.0"},
          {"I", "#Brevantolemory  TR3000     04.00.07  "},
          {"Lf ?", "(50.0"},
          {"Bl ?", "(100"},
          {"V", "(V 02.10"},
          {"V2", "(V2 01.05"},
          {"V3", "(V3 00.07"},
          {"BTUN", "(BTUN 0"},
          {"Si ?", "(Si 1000VA"},
          {"BRR", "(BRR 2025/01/15"},
          {"UAS", "(UAS 0"},
          {"CF", "#230.0 004 048.0 50.0"},
          {"CF2", "(CF2 220 230 240"},
          {"FWV", "(FWV 04.00.07"},
      },
      m_unknownReply(options.unknownReply),
      m_trailing(options.trailing),
      m_versionAfter(options.versionAfter),
      m_silent(options.silent),
      m_replyToAll(options.replyToAll),
      m_state(options) {}

std::optional<std::string> UpsModel::Answer(const std::string& command, bool updated) {
    if (m_silent) {
        return std::nullopt;
    }
    // With "05.00" as the version afterwards, V gives "(V 05.00" and FWV gives "(FWV 05.00".
    if (updated && !m_versionAfter.empty() && !m_replyToAll && (command == "FWV" || command == "V")) {
        return "(" + command + " " + m_versionAfter + '\r' + m_trailing;
    }
    if (!m_replyToAll && command == Q1_COMMAND) {
        return m_state.Q1() + '\r' + m_trailing;
    }
    if (!m_replyToAll) {
        // This changes the state, so a silent or reply-to-all UPS never gets here. Taken without
        // an answer means no reply; not taken falls through to the presets.
        if (const std::optional<UpsState::Taken> taken = m_state.Take(command)) {
            return taken->answer ? Say(*taken->answer) : std::nullopt;
        }
    }
    // The match is exact, spaces included.
    const auto preset = m_replyToAll ? m_presetReplies.end() : m_presetReplies.find(command);
    return Say(preset != m_presetReplies.end() ? preset->second : m_unknownReply);
}

std::optional<std::string> UpsModel::Say(const std::string& line) const {
    if (m_silent) {
        return std::nullopt;
    }
    // Reply-to-all replaces even lines handed in from outside Answer.
    return (m_replyToAll ? m_unknownReply : line) + '\r' + m_trailing;
}
