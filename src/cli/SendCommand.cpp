// send: one typed command and its reply, as "Send Command" with the text
// typed (and "Add'/r'" unless --no-cr).
#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"
#include "dialog/DialogForm.h"

namespace {

CLI::Validator CommandTextValidator() {
    return CLI::Validator(
        [](std::string& text) {
            // CLI11 takes an empty string as accepted and any other as the error to show. size()
            // counts bytes, so a letter that UTF-8 writes in two bytes uses up two of the
            // characters.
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
        command.add_option("TEXT", options.text, "The command, at most 32 characters")
            ->required()
            ->check(CommandTextValidator());
    }

    bool TakesSeveralDevices() const override { return true; }
    // Rebuilds the arguments for one unit from the parsed options: the text Q1 with --no-cr gives
    // send, --no-cr, --, Q1.
    std::vector<std::string> UnitArguments(const CliOptions& options) const override {
        std::vector<std::string> args{Name()};
        if (options.noCr) {
            args.emplace_back("--no-cr");
        }
        // The "--" ends the options, so a text that begins with a dash is still read as TEXT.
        args.insert(args.end(), {"--", options.text});
        return args;
    }

    RunVerdict OnDevice(DeviceRun& run) override {
        // The option says when to leave the carriage return out, the exchange when to add it,
        // hence the negation.
        return run.Exchange({run.Options().text, !run.Options().noCr});
    }
};

}  // namespace

std::unique_ptr<CliCommand> MakeSendCommand() { return std::make_unique<SendCommand>(); }
