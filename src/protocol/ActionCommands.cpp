#include "protocol/ActionCommands.h"

#include <cctype>
#include <utility>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A number at the start of `text`: digits, or (where a fraction may stand) a
// point and digits; how many characters it takes, 0 when none.
std::size_t NumberLength(std::string_view text, bool fraction) {
    std::size_t length = 0;
    while (length < text.size() && IsDigit(text[length])) {
        ++length;
    }
    if (length == 0 && fraction && text.size() > 1 && text[0] == '.' && IsDigit(text[1])) {
        length = 1;
        while (length < text.size() && IsDigit(text[length])) {
            ++length;
        }
    }
    return length;
}

// A number as people read it: "05" is 5, ".5" is 0.5.
std::string PlainNumber(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0' && IsDigit(digits[1])) {
        digits.remove_prefix(1);
    }
    return (digits.starts_with('.') ? "0" : "") + std::string(digits);
}

// Whether the text is of the form, whole: "<n>" and "<m>" stand for a
// number, which goes into `numbers` in place of its placeholder.
using Numbers = std::vector<std::pair<std::string, std::string>>;

bool Matches(std::string_view text, std::string_view form, Numbers& numbers) {
    const bool shutdown = form.starts_with('S');
    while (!form.empty()) {
        if (form.starts_with("<n>") || form.starts_with("<m>")) {
            // Only a shutdown's delay <n> takes a fraction of a minute.
            const std::size_t length = NumberLength(text, shutdown && form.starts_with("<n>"));
            if (length == 0) {
                return false;
            }
            numbers.emplace_back(std::string(form.substr(0, 3)), PlainNumber(text.substr(0, length)));
            text.remove_prefix(length);
            form.remove_prefix(3);
            continue;
        }
        if (text.empty() || text.front() != form.front()) {
            return false;
        }
        text.remove_prefix(1);
        form.remove_prefix(1);
    }
    return text.empty();
}

// The action of the text, its numbers in `numbers`.
const ActionCommand* Find(std::string_view text, Numbers& numbers) {
    for (const ActionCommand& action : ActionCommands::All()) {
        numbers.clear();
        if (Matches(text, action.form, numbers)) {
            return &action;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<ActionCommand>& ActionCommands::All() {
    static const std::vector<ActionCommand> actions{
        {"T", "starts a battery test of 10 s"},
        {"TL", "starts a battery test that runs until the battery is low"},
        {"T<n>", "starts a battery test of <n> minutes"},
        {"CT", "ends a battery test"},
        {"Q", "turns its beeper on or off"},
        {"S<n>", "turns its output off in <n> minutes, until C"},
        {"S<n>R<m>", "turns its output off in <n> minutes and on again <m> minutes later"},
        {"C", "cancels a shutdown, or turns its output on again"},
    };
    return actions;
}

const ActionCommand* ActionCommands::Of(std::string_view text) {
    Numbers numbers;
    return Find(text, numbers);
}

std::string ActionCommands::NoAnswerDetail(std::string_view text) {
    const std::string detail = "no answer is expected to " + std::string(text);
    Numbers numbers;
    const ActionCommand* action = Find(text, numbers);
    if (action == nullptr) {
        return detail;
    }
    std::string does = action->does;
    for (const auto& [placeholder, number] : numbers) {
        if (const std::size_t at = does.find(placeholder); at != std::string::npos) {
            does.replace(at, placeholder.size(), number);
        }
    }
    return detail + ": the UPS " + does;
}
