/*
 * Holds the constructor and destructor where TransferEngine is complete, as the unique_ptr member
 * needs.
 */
#include "dialog/UpdateJob.h"

#include "protocol/TransferEngine.h"

UpdateJob::UpdateJob() = default;

UpdateJob::~UpdateJob() { Join(); }
