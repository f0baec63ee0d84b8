#pragma once
// The state file of the message serials, beside Tolvar.cfg: the last serial
// handed out, read once per run and written before the serials it covers are
// used, so that no crash or failed write lets a serial come round again.

#include <cstdint>
#include <string>

#include "tolvar/message_serial.h"

// Written whole and synced as "Tolvar.ser.tmp", then renamed over the old one.
constexpr const char* kSerialStateName = "Tolvar.ser";

// The run's view of the state file.
struct MessageSerialState {
  std::string path = kSerialStateName;  // DOS path text
  bool loaded = false;
  std::uint32_t lastWritten = 0;  // never lowered
};

// Hands out `count` consecutive serials (nextSerials) and records the last
// one in the state file before returning. The file is read on the first call
// of a run; a missing file counts as no serial yet. False, with nothing handed
// out and `failure` naming the file and the system's reason, when the file
// cannot be read, holds no serial or cannot be written safely.
bool reserveSerials(MessageSerialState& state, std::uint32_t clockValue, std::uint32_t count,
                    SerialBlock& block, std::string& failure);
