/*
 * Keeps one process-wide flag, off at start; the last call wins.
 */
#include "platform/change_guard.h"

namespace platform {

namespace {

bool refusing = false;

}  // namespace

void refuseChanges(bool on) { refusing = on; }
bool changesRefused() { return refusing; }

}  // namespace platform
