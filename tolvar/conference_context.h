#pragma once
// What the run driver hands to the passes for the current area.

#include <string>
#include <vector>

#include "common/config.h"
#include "common/fts_address.h"
#include "common/run_log.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/files.h"

constexpr const char* kTolvarVersion = "v1.0c";

struct MessageSerialState;  // tolvar/message_serial_file.h
struct AppendedRecords;     // tolvar/indexing.h

class ProgressPlace;

struct ConferenceContext {
  std::size_t areaIndex = 0;       // 1-based place among the configured areas
  std::string confNumberText;      // first field of the area line, as written
  long confNumber = 0;
  std::string confName;            // as shown in the status table
  std::string directory;           // dunmereDir + "\" + directory text
  std::string flags;               // flags field of the area line
  FtsAddress originAddress;        // the area's address
  const RunConfig* config = nullptr;
  console::Screen* screen = nullptr;
  RunLog* log = nullptr;           // Tolvar.log, open for the whole run
  const platform::Clock* clock = nullptr;
  // Where a pass shows its progress; lines that must not be overwritten by
  // the next number go below it.
  ProgressPlace* progress = nullptr;
  // The message serials of the whole run; a pass without it reads the
  // state file itself.
  MessageSerialState* serials = nullptr;
  // The records the import just appended, for the indexing after it; none
  // when the import did not finish.
  const AppendedRecords* appended = nullptr;
};

// Message numbers of one side, ascending.
using NumberList = std::vector<long>;

struct RunTotals {
  long storedTotal = 0;  // "FTS"
  long bbsTotal = 0;     // "BBS"
};
