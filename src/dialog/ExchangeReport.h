#pragma once

#include <string>

#include "base/Event.h"

// One command exchange as the log tells it: the command (without its CR),
// whether a whole reply came, the reply, and what it says through the table
// of decoders.
ExchangeEvent ExchangeOf(const std::string& command, bool answered, const std::string& reply);
void PostExchange(EventSink& events, const std::string& command, bool answered, const std::string& reply);
