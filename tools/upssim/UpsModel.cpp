#include "UpsModel.h"

namespace {

// A healthy UPS on line power: input, fault, output voltage, load %,
// frequency, cell voltage, temperature, status bits.
constexpr const char* Q1_STATUS = "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001";

}  // namespace

UpsModel::UpsModel(const SimOptions& options)
    : m_presetReplies{
          {"Q1", Q1_STATUS},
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
      m_replyToAll(options.replyToAll) {}

std::optional<std::string> UpsModel::Answer(const std::string& command, bool updated) const {
    if (m_silent) {
        return std::nullopt;
    }
    if (updated && !m_versionAfter.empty() && !m_replyToAll && (command == "FWV" || command == "V")) {
        return "(" + command + " " + m_versionAfter + '\r' + m_trailing;
    }
    const auto preset = m_replyToAll ? m_presetReplies.end() : m_presetReplies.find(command);
    return Say(preset != m_presetReplies.end() ? preset->second : m_unknownReply);
}

std::optional<std::string> UpsModel::Say(const std::string& line) const {
    if (m_silent) {
        return std::nullopt;
    }
    return (m_replyToAll ? m_unknownReply : line) + '\r' + m_trailing;
}
