#pragma once
// What became of each number a pass was handed. The conference's highest
// number is raised after the passes only as far as every number up to it was
// handled, so that whatever a failure kept from moving is tried again by the
// next run.

#include <vector>

#include "tolvar/indexing.h"

enum class Outcome {
  Moved,    // imported or exported in this run
  Present,  // already on both sides (left by an earlier run, or found there)
  Refused,  // faulty content, refused for good with an error line; it stays on disk
  Retry,    // a file could not be read or written: the next run tries again
};

struct NumberOutcome {
  long number = 0;
  Outcome outcome = Outcome::Retry;
};

struct PassResult {
  std::vector<NumberOutcome> outcomes;
  long moved = 0;        // what really moved, for the screen and the log
  bool stopped = false;  // a write failed: the conference's work ends for this run
  int rowsBelow = 0;     // rows below the progress place that hold the pass's lines
  AppendedRecords appended;  // an import's records, once all of them are on the disk
};

inline bool isHandled(Outcome outcome) { return outcome != Outcome::Retry; }
