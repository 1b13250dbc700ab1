#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DecodedReply.h"

// The table of the replies the tool decodes: for each console command whose
// reply has a form of its own, the decoder that turns the reply into values.
// A new decoded reply is its decoder and one row here; every exchange of
// that command then carries its values, for every view and writer alike.
struct ReplyDecoder {
    const char* command;  // without its CR
    // The values of the reply, or nothing with the reason in `problem`.
    std::optional<DecodedReply> (*decode)(std::string_view reply, std::string& problem);
};

const std::vector<ReplyDecoder>& ReplyDecoders();

// What the reply to `command` (without its CR) says, through its row; null
// when the command has no row, and when the reply did not decode, with the
// reason in `problem`.
std::shared_ptr<const DecodedReply> DecodeReply(std::string_view command, std::string_view reply,
                                                std::string& problem);

// The values of a Q1 status: the variables of Q1Status::Variables(), each
// reading with its number and ups.status with its flags.
struct Q1Status;
DecodedReply Q1Values(const Q1Status& status);
