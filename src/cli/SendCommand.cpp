// send: one typed command and its reply, as "Send Command" with the text
// typed (and "Add'/r'" unless --no-cr). An action (T, Q, S<n>, ...) gets no
// answer and succeeds once sent, unless --reply; --no-reply treats any
// command so.
#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"
#include "dialog/DialogForm.h"

namespace {

CLI::Validator CommandTextValidator() {
    return CLI::Validator(
        [](std::string& text) {
            return text.size() > static_cast<std::size_t>(DialogForm::COMMAND_MAX_CHARS)
                       ? std::string("the command holds more than 32 characters")
                       : std::string();
        },
        "TEXT");
}

class SendCommand : public CliCommand {
public:
    const char* Name() const override { return "send"; }
    const char* Help() const override { return "Send one UPS command and print the reply"; }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        command.add_flag("--no-cr", options.noCr, "Do not append a carriage return");
        CLI::Option* reply = command.add_flag("--reply", m_reply,
                                              "Wait for an answer as to any command, also to an action "
                                              "(T, TL, T<n>, CT, Q, S<n>, S<n>R<m>, C)");
        CLI::Option* noReply = command.add_flag(
            "--no-reply", m_noReply,
            "Succeed once the command is sent and listen only briefly for an answer, as for an action");
        reply->excludes(noReply);
        command.add_option("TEXT", options.text, "The command, at most 32 characters")
            ->required()
            ->check(CommandTextValidator());
    }

    std::string Finish(CliOptions& options) override {
        if (m_reply || m_noReply) {
            options.answerExpected = m_reply;
        }
        return {};
    }

    bool PrintsReply() const override { return true; }
    bool TakesSeveralDevices() const override { return true; }
    std::vector<std::string> UnitArguments(const CliOptions& options) const override {
        std::vector<std::string> args{Name()};
        if (options.noCr) {
            args.emplace_back("--no-cr");
        }
        if (options.answerExpected) {
            args.emplace_back(*options.answerExpected ? "--reply" : "--no-reply");
        }
        args.insert(args.end(), {"--", options.text});
        return args;
    }

    RunVerdict OnDevice(DeviceRun& run) override {
        return run.Exchange({run.Options().text, !run.Options().noCr, run.Options().answerExpected});
    }

private:
    bool m_reply = false;
    bool m_noReply = false;
};

}  // namespace

std::unique_ptr<CliCommand> MakeSendCommand() { return std::make_unique<SendCommand>(); }
