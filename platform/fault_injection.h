#pragma once
// Write points for the crash tests. Every change the file layer makes to the
// file system (create, write, truncate, rename, link, delete, sync) passes
// one numbered point first. A test process can count the points of a run, or
// have the k-th point kill the process or fail with an error code, and so
// stop a run at each of its writes in turn. A failing write at the end of
// a file leaves the first half of its bytes there, as on a disk that fills
// up midway. Nothing is armed in the programs themselves.

namespace platform::faults {

enum class Action {
  None,   // points are counted, nothing happens
  Kill,   // the armed point ends the process at once (SIGKILL)
  Fail,   // the armed point fails with the given error code
};

// Arms point `point` (counted from 1 since the last arm) with `action`; a
// Fail fails `count` points in a row from there, as a disk that refuses
// every change for a moment.
void arm(Action action, long point, int errorCode = 0, long count = 1);
void disarm();
// Points passed since the last arm.
long pointsPassed();

// Called by the file layer just before a change. True when this change must
// fail: errno then holds the armed error code.
bool failHere();

}  // namespace platform::faults
