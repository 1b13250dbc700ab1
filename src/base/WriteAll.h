#pragma once

#include <string_view>

// Writes every byte to fd, resuming a write that a signal or a nearly full
// disk cut short. False when a write failed or took nothing; errno says why.
bool WriteAll(int fd, std::string_view bytes);
