#include "tolvar/message_serial_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace {

std::string reason(std::string_view what) {
  return std::string(what) + " (" + std::strerror(platform::lastFailure().code) + ")";
}

bool readState(MessageSerialState& state, std::string& failure) {
  std::string bytes;
  if (!platform::readFile(state.path, bytes)) {
    if (platform::lastFailure().code == ENOENT) {
      state.lastWritten = std::max<std::uint32_t>(state.lastWritten, 0);
      return true;
    }
    failure = reason(state.path + " cannot be read");
    return false;
  }
  std::uint32_t last = 0;
  if (!parseSerialState(bytes, last)) {
    failure = state.path + " holds no message serial";
    return false;
  }
  state.lastWritten = std::max(state.lastWritten, last);
  return true;
}

// Written whole under a temporary name, synced and renamed over the state
// file: the file on disk holds the old serial or the new one.
bool writeState(const MessageSerialState& state, std::uint32_t last, std::string& failure) {
  if (platform::replaceFile(state.path, serialStateText(last))) return true;
  failure = reason(state.path + " cannot be written");
  return false;
}

}  // namespace

bool reserveSerials(MessageSerialState& state, std::uint32_t clockValue, std::uint32_t count,
                    SerialBlock& block, std::string& failure) {
  if (!state.loaded) {
    if (!readState(state, failure)) return false;
    state.loaded = true;
  }
  const SerialBlock reserved = nextSerials(clockValue, state.lastWritten, count);
  // Whatever happens to the write, these serials may be on disk now: they are
  // not handed out again in this run.
  state.lastWritten = reserved.last;
  if (!writeState(state, reserved.last, failure)) return false;
  block = reserved;
  return true;
}
