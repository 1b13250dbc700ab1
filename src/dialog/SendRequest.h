#pragma once

#include <optional>
#include <string>

#include "protocol/ActionCommands.h"

// "Send Command" as the window thread made it (or the command line from its
// arguments): the text as typed and the value of "Add'/r'". It goes over
// the link the session has open.
struct SendRequest {
    std::string text;
    bool addCr = true;
    // Whether the exchange waits for an answer; nothing: as the table of
    // actions says (an action only listens briefly, and succeeds once sent).
    std::optional<bool> answerExpected{};

    // The bytes that go to the device: the text, and a CR when asked for.
    std::string Bytes() const { return addCr ? text + '\r' : text; }
    bool ExpectsAnswer() const { return answerExpected.value_or(!ActionCommands::IsAction(text)); }
};
