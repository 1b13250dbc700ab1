/*
 * Tests the stop flag and logs a line on each call that finds it set.
 */
#include "protocol/TransferControl.h"

bool TransferControl::Aborted(EventSink& events) const {
    if (!abort.IsRequested()) {
        return false;
    }
    events.Line("The update was stopped before its end");
    return true;
}
