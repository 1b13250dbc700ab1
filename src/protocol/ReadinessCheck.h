#pragma once

#include <string_view>

#include "link/HidLink.h"
#include "link/SerialLink.h"

// The question a device must answer before a firmware transfer.
class ReadinessCheck {
public:
    enum class SerialAnswer { Ready, NoAnswer, NotReady };

    // Writes the command ("DFU\r" or "UDFU\r") as one report; ready when one
    // of the next three input reports holds "FLH" anywhere. The answer of
    // this check alone decides.
    static bool OverHid(HidLink& link, std::string_view command);
    // Writes "ICP\r" at the port's current rate, reopens the port at the
    // transfer's rate and reads exactly "FLH" within 2 seconds.
    static SerialAnswer OverSerial(SerialLink& link, int port);

    static constexpr int SERIAL_TRANSFER_BAUD = 9600;
};
