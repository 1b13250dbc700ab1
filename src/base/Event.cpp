/*
 * Builds events by setting the kind and the fields that go with it, leaving the rest at their
 * defaults. Sequence number and times stay unset here, because the log that takes the event fills
 * them in. Strings are taken by value and moved on, so a caller that passes a temporary pays for
 * no copy.
 */
#include "base/Event.h"

Event Event::Line(std::string text) {
    Event event;
    event.kind = Kind::Line;
    event.text = std::move(text);
    return event;
}

Event Event::Detail(std::string text) {
    Event event;
    event.kind = Kind::Detail;
    event.text = std::move(text);
    return event;
}

Event Event::Box(std::string text, std::string caption) {
    Event event;
    event.kind = Kind::Box;
    event.text = std::move(text);
    event.caption = std::move(caption);
    return event;
}

Event Event::State(int control, bool enabled) {
    Event event;
    event.kind = Kind::State;
    event.control = control;
    event.enabled = enabled;
    return event;
}

// The frame counts are not parameters and stay 0 of 0; a transfer that counts frames has to set
// them on the returned event.
Event Event::Progress(int bar, int field, int percent, std::string percentText) {
    Event event;
    event.kind = Kind::Progress;
    event.control = bar;
    event.percentField = field;
    event.percent = percent;
    event.percentText = std::move(percentText);
    return event;
}

Event Event::Status(std::string command, bool answered, std::string reply, Variables variables,
                    std::string problem) {
    Event event;
    event.kind = Kind::Status;
    event.command = std::move(command);
    event.answered = answered;
    event.reply = std::move(reply);
    event.variables = std::move(variables);
    event.text = std::move(problem);
    return event;
}

Event Event::Result(OperationResult result) {
    Event event;
    event.kind = Kind::Result;
    // The reason is copied before the result is moved; in the opposite order it would be read from
    // a moved-from object.
    event.text = result.reason;
    event.result = std::move(result);
    return event;
}
