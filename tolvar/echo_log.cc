#include "tolvar/echo_log.h"

#include <cerrno>
#include <vector>

std::set<std::string> echoLogNames(std::string_view bytes) {
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  std::set<std::string> names;
  for (const std::string& line : lines)
    if (!line.empty()) names.insert(line);
  return names;
}

bool EchoLog::open(std::string_view dosPath) {
  path_ = std::string(dosPath);
  std::string left;
  if (!platform::readFile(dosPath, left) && platform::lastFailure().code != ENOENT) {
    failure_ = platform::lastFailure();
    return false;
  }
  names_ = echoLogNames(left);
  length_ = static_cast<std::int64_t>(left.size());
  if (!left.empty() && left.back() != '\n' && left.back() != '\r') lineEnd_ = "\r\n";
  file_ = platform::File::open(dosPath, platform::File::Mode::Append);
  if (!file_.ok()) failure_ = platform::lastFailure();
  return file_.ok();
}

// A line that reached the file only in part is cut off again, as soon as
// the file lets it; until then the next name begins a line of its own.
void EchoLog::cutTornLine() {
  if (torn_ && file_.truncate(length_)) torn_ = false;
}

bool EchoLog::add(const std::string& name) {
  if (!file_.ok()) return false;
  if (names_.count(name) != 0) return true;
  cutTornLine();
  if (!file_.write((torn_ ? "\r\n" : lineEnd_) + name + "\r\n") || !file_.sync()) {
    failure_ = platform::lastFailure();
    torn_ = true;
    cutTornLine();
    return false;
  }
  torn_ = false;
  lineEnd_.clear();
  length_ = file_.length();
  names_.insert(name);
  return true;
}

bool EchoLog::close() {
  cutTornLine();
  return file_.close();
}
