#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/HidLink.h"
#include "link/LinkFault.h"
#include "link/SerialLink.h"

// What a device said to the question before a firmware transfer.
struct ReadinessAnswer {
    enum class Kind {
        Ready,
        NotReady,     // it answered, without "FLH"
        NoAnswer,     // nothing (or too little) came in time
        WriteFailed,  // the question did not go out
        Echo,         // only the question came back: the line loops back
    };
    Kind kind = Kind::NoAnswer;
    std::string received;              // what came
    std::vector<std::string> reports;  // over HID: what each input report brought
    LinkFault fault;                   // NoAnswer, WriteFailed: why
    std::string reason;                // the detail, when the check words it itself

    bool Ready() const { return kind == Kind::Ready; }
    // The detail after the "no ready" line.
    std::string Detail() const;

private:
    std::string NotReadyDetail() const;
};

// The question a device must answer before a firmware transfer. Input
// waiting from before is dropped first, so only this question's answer counts.
class ReadinessCheck {
public:
    using Answer = ReadinessAnswer;

    // Writes the command ("DFU\r" or "UDFU\r") as one report; ready when one
    // of the next three input reports holds "FLH" anywhere in its text, which
    // ends at its first NUL. The mark split over two reports is no answer of
    // a ready device.
    static Answer OverHid(HidLink& link, std::string_view command);
    // Writes the command ("ICP\r") at the port's current rate, lets it
    // drain, reopens the port at the transfer's rate and reads exactly "FLH"
    // within 2 seconds. A question the line does not take is not waited on;
    // one that comes back (even while the port still runs at the first
    // rate) is an echo.
    static Answer OverSerial(SerialLink& link, int port, std::string_view command);

    static constexpr int SERIAL_TRANSFER_BAUD = 9600;
};
