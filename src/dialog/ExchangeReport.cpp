#include "dialog/ExchangeReport.h"

#include <optional>

#include "protocol/Q1Status.h"

void PostExchange(EventSink& events, const std::string& command, bool answered, const std::string& reply) {
    const std::string name = command.substr(0, command.find('\r'));
    Event::Variables variables;
    std::string problem;
    if (name == "Q1" && answered) {
        if (const std::optional<Q1Status> status = DecodeQ1(reply, problem)) {
            variables = status->Variables();
        }
    }
    events.Post(Event::Status(name, answered, reply, std::move(variables), std::move(problem)));
}
