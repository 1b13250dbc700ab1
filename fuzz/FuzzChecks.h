#pragma once

#include <cstdlib>

#include "base/Event.h"

// What the fuzz targets share: a check that aborts (so the fuzzer keeps the
// input), and a sink for the reports of the code under test.
inline void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

class DroppedEvents : public EventSink {
public:
    void Post(Event) override {}
};
