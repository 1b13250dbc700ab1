#include "dialog/ExchangeReport.h"

#include "protocol/ReplyDecoders.h"

ExchangeEvent ExchangeOf(const std::string& command, bool answered, const std::string& reply) {
    ExchangeEvent exchange{command.substr(0, command.find('\r')), answered, reply, nullptr, {}};
    if (answered) {
        exchange.decoded = DecodeReply(exchange.command, reply, exchange.problem);
    }
    return exchange;
}

void PostExchange(EventSink& events, const std::string& command, bool answered, const std::string& reply) {
    events.Post(ExchangeOf(command, answered, reply));
}
