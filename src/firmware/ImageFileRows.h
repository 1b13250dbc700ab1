#pragma once

#include <string>

#include "firmware/RawBlock.h"

// A row as the image files hold it: a line of tmp.txt, "%02x-%04x-%02x-%s"
// of its size, address, length and text, and a record of tmp.bin, the text
// "%02x%04x%02x%s" of the same four turned into bytes two characters at a
// time (a pair that is not two hexadecimal digits gives 0).
class ImageFileRows {
public:
    // The row's line, without its line end.
    static void AppendTextLine(std::string& out, const RawBlock& row);
    // The row's record; `scratch` is room for the record's text when its
    // numbers are wider than their fields.
    static void AppendBinRecord(std::string& out, std::string& scratch, const RawBlock& row);
};
