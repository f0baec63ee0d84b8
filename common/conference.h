#pragma once
// The host's conference list (conf.dat), the conference table and each
// conference's state file tolvar.dat.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "console/screen.h"

// Lines 1 and 2 of a five-line group of conf.dat.
struct ConferenceGroup {
  std::string line1;  // "3;General"
  std::string line2;  // directory text
};

// One entry per configured area, same index as RunConfig::areas.
struct ConferenceEntry {
  std::string directoryText;  // empty for conference 0
  std::string name;           // as settled by the lookup
  // A check found no state file: a run would create it with this highest
  // number.
  bool stateMissing = false;
  std::int32_t startHighest = 0;
};

// A conference's state file, in its directory; it holds exactly one
// 100-byte record, little-endian.
constexpr const char* kStateFileName = "tolvar.dat";
constexpr std::size_t kStateRecordSize = 100;
struct ConfStateRecord {
  std::string name;          // 20 bytes on disk, space padded, cut at 20
  std::int32_t confNumber = 0;
  std::int32_t highest = 0;
  std::array<std::uint8_t, 72> reserved{};
};

std::string encodeStateRecord(const ConfStateRecord& record);
// A shorter input is read as if padded with zero bytes.
ConfStateRecord decodeStateRecord(std::string_view bytes);

// dunmereDir + "\" + directory text; file names are appended directly.
std::string conferenceDirectory(const RunConfig& config, const ConferenceEntry& conference);

// Reads record 1 of `dosPath`; a missing or short file reads as zero bytes.
// False when the file does not exist.
bool readStateRecord(std::string_view dosPath, ConfStateRecord& record);
// Writes the 100 bytes whole under a temporary name, synced, then renamed
// over the old file; false on failure (platform::lastFailure says why).
bool writeStateRecord(std::string_view dosPath, const ConfStateRecord& record);

// The groups of conf.dat (lines end at CR LF, CR or LF). A last group with
// fewer than five lines still gives its lines 1 and 2.
std::vector<ConferenceGroup> parseConferenceList(std::string_view bytes);

// Tests quellin.usr, then reads conf.dat (readConferenceList). Shows the
// error and returns false when the run must end.
bool checkHostFiles(console::Screen& screen, const RunConfig& config,
                    std::vector<ConferenceGroup>& groups);
bool readConferenceList(console::Screen& screen, const RunConfig& config,
                        std::vector<ConferenceGroup>& groups);

// Finds the conference of one area: false when conf.dat does not hold it.
bool findConference(const AreaEntry& area, const std::vector<ConferenceGroup>& groups,
                    ConferenceEntry& conference);

// For every area in order: finds its conference, creates a missing state
// file (Tolvar starts it at lastIndexNumber, Purnox at 0) and a missing
// message.ndx. Shows the not-found error and returns false to end the run.
// A check (`changeNothing`) creates nothing: it says what a run would make.
bool lookupConferences(console::Screen& screen, const RunConfig& config,
                       const std::vector<ConferenceGroup>& groups, ConfigForm form,
                       std::vector<ConferenceEntry>& table, bool changeNothing = false);

// The message number on the last line of an index of two or more lines.
long lastIndexNumberOf(std::string_view indexBytes);
// The same for the conference's message.ndx; 0 when it is missing.
long lastIndexNumber(std::string_view conferenceDir);

// Tolvar's status table: three header lines, and the first four columns of a row.
void showStatusHeader(console::Screen& screen);
void writeRowPrefix(console::Screen& screen, std::string_view confNumberText,
                    std::string_view name, std::string_view originAddress,
                    std::string_view flags);
