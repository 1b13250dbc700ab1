/*
 * Collects what is known of a unit and joins it into one line, leaving out empty parts so that no
 * separator stands alone.
 */
#include "base/UnitIdentity.h"

std::vector<std::string> UnitIdentity::Parts() const {
    std::vector<std::string> parts;
    // Port "A", device "B" and serial "7" give "A (B)" and "SN 7"; without a port, the device
    // stands alone.
    for (const std::string& part : {model, port.empty()     ? device
                                           : device.empty() ? port
                                                            : port + " (" + device + ")",
                                    serial.empty() ? std::string() : "SN " + serial}) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::string UnitIdentity::Text(std::string_view separator) const {
    std::string text;
    for (const std::string& part : Parts()) {
        text += text.empty() ? std::string() : std::string(separator);
        text += part;
    }
    return text;
}
