#pragma once

#include <chrono>
#include <string>

// "2026-12-16T07:06:39.123Z": ISO-8601, UTC, with milliseconds.
std::string IsoTimeUtc(std::chrono::system_clock::time_point time);
