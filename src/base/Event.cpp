#include "base/Event.h"

const std::string& Event::Text() const {
    static const std::string none;
    if (const auto* line = As<LineEvent>()) {
        return line->text;
    }
    if (const auto* detail = As<DetailEvent>()) {
        return detail->text;
    }
    if (const auto* box = As<BoxEvent>()) {
        return box->text;
    }
    return none;
}
