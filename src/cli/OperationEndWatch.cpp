#include "cli/OperationEndWatch.h"

void OperationEndWatch::Deliver(const Event& event) {
    if (event.kind == Event::Kind::Result && event.result && event.result->operation == m_operation) {
        m_stop.EndWait();
    }
}
