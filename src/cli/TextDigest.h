#pragma once

#include <string>

#include "base/Event.h"
#include "cli/ProgressLine.h"
#include "cli/ProgressLines.h"
#include "cli/RunVerdict.h"

// How the text output tells people what one unit's run does, for a command
// whose log is long (update, cycle, battery-test): from the dialog's events
// in their order, a summary, one progress line and the result, with what
// went wrong; the log lines themselves are for --verbose. One per unit; it
// sees the events a unit of several devices reports too (its JSON Lines),
// so it reads nothing but events and the run's options.
class TextDigest {
public:
    // What a digest says, by what it is: the output shows each part or not
    // (--quiet keeps only the result and what went wrong).
    enum class Part {
        Summary,  // what the run does (standard output)
        Result,   // how it ended (standard output)
        Problem,  // what went wrong (standard error, as a detail)
        Note,     // what it tells on the way (standard error, as a detail)
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Say(Part part, const std::string& text) = 0;
        virtual void Box(const BoxEvent& box) = 0;
        virtual void Progress(const ProgressLine& line, ProgressLines::Clock::time_point time) = 0;
        virtual void ProgressDone() = 0;
    };

    virtual ~TextDigest() = default;
    // The command line's own details (notes) come here as detail events too.
    virtual void Take(const Event& event, Sink& sink) = 0;
    // The unit's run has ended.
    virtual void Finish(const RunVerdict& verdict, Sink& sink) = 0;
};
