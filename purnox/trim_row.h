#pragma once
// An area's row of Purnox's status table and the error lines below it: the
// trim steps say what happened, the row alone knows its columns and colours.

#include <cstdint>
#include <string_view>

#include "common/run_log.h"
#include "console/screen.h"
#include "platform/files.h"

class TrimRow {
 public:
  TrimRow(console::Screen& screen, RunLog& log) : screen_(screen), log_(log) {}

  // Number, name and the keep count as the area line writes it; the row
  // stays open.
  void begin(std::string_view confNumberText, std::string_view name,
             std::string_view countText);
  // Nothing of the conference is trimmed: the row ends here.
  void end();
  // Stored messages deleted, BBS messages dropped, and the highest number
  // they were measured against; the row ends.
  void showKills(long storedKills, long bbsKills, std::int64_t highest);
  // An error of the conference on a line of its own (the open row ends
  // first), also in Tolvar.log.
  void showError(std::string_view errorText);
  void showFileError(std::string_view errorText, const platform::IoFailure& failure);

 private:
  void endOpenLine();

  console::Screen& screen_;
  RunLog& log_;
};

// The closing row of the table: the run's kills under FTS and BBS.
void showKillTotalsRow(console::Screen& screen, long storedKills, long bbsKills);
