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
  if (!left.empty() && left.back() != '\n' && left.back() != '\r') lineEnd_ = "\r\n";
  file_ = platform::File::open(dosPath, platform::File::Mode::Append);
  if (!file_.ok()) failure_ = platform::lastFailure();
  return file_.ok();
}

bool EchoLog::add(const std::string& name) {
  if (!file_.ok()) return false;
  if (names_.count(name) != 0) return true;
  if (!file_.write(lineEnd_ + name + "\r\n") || !file_.sync()) {
    failure_ = platform::lastFailure();
    return false;
  }
  lineEnd_.clear();
  names_.insert(name);
  return true;
}

bool EchoLog::close() { return file_.close(); }
