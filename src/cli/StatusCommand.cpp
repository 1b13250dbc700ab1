// status: Q1 sent, its decoded variables printed as "name: value" (and
// written to --prometheus); a reply that does not decode fails the run.
#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"

namespace {

class StatusCommand : public CliCommand {
public:
    const char* Name() const override { return "status"; }
    const char* Help() const override { return "Send Q1 and print the decoded variables as name: value"; }
    bool WritesPrometheus() const override { return true; }
    bool PrintsVariables() const override { return true; }
    bool TakesSeveralDevices() const override { return true; }

    RunVerdict OnDevice(DeviceRun& run) override {
        RunVerdict verdict = run.Exchange({"Q1", true});
        // The verdict does not carry the decoded reply, so it is fetched from the record. The copy
        // stays in a local because exchange is a pointer taken from it.
        const std::optional<Event> exchanged = run.Record().LastExchange("Q1");
        const ExchangeEvent* exchange = exchanged ? exchanged->As<ExchangeEvent>() : nullptr;
        const std::shared_ptr<const DecodedReply> status = exchange != nullptr ? exchange->decoded : nullptr;
        // A reply that came but did not decode turns success into failure, with the decoding
        // problem as reason if one was told. An exchange that failed already keeps its own
        // verdict.
        if (verdict.Ok() && status == nullptr) {
            verdict = run.Failure(EXIT_FAILED, exchange != nullptr && !exchange->problem.empty() ? exchange->problem
                                                                                                 : "no Q1 status came");
        }
        const std::string& file = run.Options().prometheus;
        if (!file.empty()) {
            // Written after a failed run too, so the file then tells that the unit is down. An
            // answer that does not decode still counts as up, with a null status.
            PrometheusFile::Unit unit = run.PrometheusUnit();
            unit.up = exchange != nullptr && exchange->answered;
            if (unit.up) {
                unit.success = exchanged->wallTime;
            }
            unit.status = status;
            std::string problem;
            if (!PrometheusFile::Write(file, {unit}, problem)) {
                // A run has one verdict: a failed write becomes it only when all else went well,
                // and is otherwise just noted, so the first reason is kept.
                if (verdict.Ok()) {
                    verdict = run.Failure(EXIT_FAILED, problem);
                } else {
                    run.Note(problem);
                }
            }
        }
        return verdict;
    }
};

}  // namespace

std::unique_ptr<CliCommand> MakeStatusCommand() { return std::make_unique<StatusCommand>(); }
