#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a reply says, as values: each under the variable name that UPS
// monitoring software uses, with the text the tool shows for it and, where
// the reply holds one, its number, or the words of a set of flags
// (ups.status). The decoders of protocol/ReplyDecoders.h make them.
struct ReplyValue {
    std::string name;
    std::string text;
    std::optional<double> number{};
    std::vector<std::string> flags{};
};

struct DecodedReply {
    std::vector<ReplyValue> values;  // in the decoder's order

    // The value of this name; null when the reply has none.
    const ReplyValue* Find(std::string_view name) const;
    std::optional<double> Number(std::string_view name) const;
};
