#pragma once

#include <string>

// An S19 file as a build of firmware for a 64 KiB part would give it: an S0
// header, S1 records of 16 data bytes covering 0x0000 to 0xFFFF in order, and
// an S9 end record, with correct checksums, upper-case digits and CR LF line
// ends. The data bytes are pseudo-random but the same on every call.
std::string FullImageS19();

// The largest S19 file the tool takes: the S1 records of FullImageS19 over
// and over (the same bytes at the same addresses each time) up to just below
// the reader's limit of 16 MiB, between one S0 header and one S9 record:
// about 381 000 records, which make as many rows.
std::string LargestS19();
