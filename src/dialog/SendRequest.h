#pragma once

#include <string>

// "Send Command" as the window thread made it (or the command line from its
// arguments): the text as typed and the value of "Add'/r'". It goes over
// the link the session has open.
struct SendRequest {
    std::string text;
    bool addCr = true;

    // The bytes that go to the device: the text, and a CR when asked for.
    std::string Bytes() const { return addCr ? text + '\r' : text; }
};
