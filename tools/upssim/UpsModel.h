#pragma once

#include <map>
#include <optional>
#include <string>

#include "SimOptions.h"
#include "UpsState.h"

// What the simulated UPS says to a command, independent of the line that
// carries it. A command is the text before its CR; an answer is the reply
// line with its CR and any trailing bytes, ready to send.
class UpsModel {
public:
    explicit UpsModel(const SimOptions& options);

    // Nothing when the UPS stays silent, or for an action command (a test,
    // the beeper, a shutdown), which it takes without a word. After an
    // update (`updated`) FWV and V tell the version the options give for
    // it, when they give one.
    std::optional<std::string> Answer(const std::string& command, bool updated = false);
    // The answer carrying `line`, as the options shape every answer.
    std::optional<std::string> Say(const std::string& line) const;

private:
    std::map<std::string, std::string, std::less<>> m_presetReplies;
    std::string m_unknownReply;
    std::string m_trailing;
    std::string m_versionAfter;
    bool m_silent;
    bool m_replyToAll;
    UpsState m_state;
};
