/*
 * Results of other operations, and all other events, leave the wait running.
 */
#include "cli/OperationEndWatch.h"

void OperationEndWatch::Deliver(const Event& event) {
    if (const auto* result = event.As<OperationResult>(); result != nullptr && result->operation == m_operation) {
        m_stop.EndWait();
    }
}
