#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/Event.h"
#include "dialog/ExchangeReport.h"

// An exchange whose reply says these values (as texts), and why it did not
// decode: what a view or a writer takes, made by hand.
inline ExchangeEvent ExchangeSaying(const std::string& command, bool answered, const std::string& reply,
                                    const std::vector<std::pair<std::string, std::string>>& values,
                                    std::string problem = {}) {
    ExchangeEvent exchange{command, answered, reply, nullptr, std::move(problem)};
    if (!values.empty()) {
        DecodedReply decoded;
        for (const auto& [name, text] : values) {
            decoded.values.push_back({name, text});
        }
        exchange.decoded = std::make_shared<const DecodedReply>(std::move(decoded));
    }
    return exchange;
}

// The texts of an exchange's values, by name, in order.
inline std::vector<std::pair<std::string, std::string>> ValueTexts(const ExchangeEvent& exchange) {
    std::vector<std::pair<std::string, std::string>> texts;
    if (exchange.decoded) {
        for (const ReplyValue& value : exchange.decoded->values) {
            texts.emplace_back(value.name, value.text);
        }
    }
    return texts;
}
