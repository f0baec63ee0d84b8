#pragma once
// The echo log (Echotoss.log by default): the conference names of the areas
// that have new outgoing mail, one per line, for the mail processor. A name
// goes in before its area's export writes the first stored message, so that
// a run that stops midway still leaves the area listed; names an earlier run
// left are kept until the batch job removes the file after the mail
// processor has read it. No name is listed twice. A line that reached the
// file only in part (a full disk) is cut off again.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"

// The names listed in the echo log's bytes (lines ending at CR LF, CR or LF).
std::set<std::string> echoLogNames(std::string_view bytes);

class EchoLog {
 public:
  // Opens the echo log for adding names (created when missing); false when
  // it cannot be read or written (platform::lastFailure says why).
  bool open(std::string_view dosPath);
  bool isOpen() const { return file_.ok(); }
  const std::string& path() const { return path_; }
  // Lists `name` unless it is listed already; the line is on the disk when
  // this returns true.
  bool add(const std::string& name);
  bool close();
  // Why the echo log could not be opened or written, when it could not.
  const platform::IoFailure& failure() const { return failure_; }

 private:
  void cutTornLine();

  platform::IoFailure failure_;
  std::string path_;
  platform::File file_;
  std::set<std::string> names_;
  std::int64_t length_ = 0;  // the file up to the end of its last whole line
  bool torn_ = false;        // a line after that reached the file in part
  std::string lineEnd_;      // missing at the end of what an earlier run left
};
