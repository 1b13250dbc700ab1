#include "base/DecodedReply.h"

#include <algorithm>

const ReplyValue* DecodedReply::Find(std::string_view name) const {
    const auto found =
        std::find_if(values.begin(), values.end(), [name](const ReplyValue& value) { return value.name == name; });
    return found == values.end() ? nullptr : &*found;
}

std::optional<double> DecodedReply::Number(std::string_view name) const {
    const ReplyValue* value = Find(name);
    return value != nullptr ? value->number : std::nullopt;
}
