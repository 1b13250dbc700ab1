#pragma once

#include <string>
#include <string_view>
#include <vector>

// The UPS commands a unit acts on without answering: the battery tests, the
// beeper and the shutdowns. A typed command of this table succeeds once it
// is sent; the exchange listens only briefly for an answer that may come
// anyway (a unit that refuses says NAK).
struct ActionCommand {
    // The command as the protocol writes it: letters as they are, <n> and <m>
    // a number of digits (S<n> also ".2": a fraction of a minute).
    const char* form;
    // What the unit does: "starts a battery test of 10 s".
    const char* does;
};

class ActionCommands {
public:
    // Every action, in the protocol's order: T, TL, T<n>, CT, Q, S<n>, S<n>R<m>, C.
    static const std::vector<ActionCommand>& All();
    // The action a command text (without its CR) is; null when the unit answers it.
    static const ActionCommand* Of(std::string_view text);
    static bool IsAction(std::string_view text) { return Of(text) != nullptr; }
    // The detail of a command sent without waiting for its answer:
    // "no answer is expected to T: the UPS starts a battery test of 10 s".
    static std::string NoAnswerDetail(std::string_view text);
};
