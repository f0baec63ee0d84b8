#pragma once
// Why a file cannot be read, for the line below an error line that tells the
// sysop which host path was tried and what the system said.

#include <string>
#include <string_view>

namespace platform {

// What is wrong with a file: its host path and the reason; no reason when
// nothing is wrong.
struct FileProblem {
  std::string hostPath;
  std::string reason;
  bool found() const { return !reason.empty(); }
};

// The problem of a file that must be a regular file that can be opened for
// reading and hold at least `minimumSize` bytes: the system's reason ("No
// such file or directory"), or what its size lacks ("the file is empty",
// "the file holds 7 bytes, less than 20"). Nothing is created.
FileProblem unusableFile(std::string_view dosPath, long long minimumSize);

// "the file is empty" for 0, else "the file holds 190 bytes, less than 191".
std::string sizeShortfall(long long size, long long minimumSize);

// "" when `dosPath` names a regular file that can be opened for reading;
// otherwise its host path, ": " and the system's reason ("bbs/Fidouser.lst:
// No such file or directory"). Nothing is created.
std::string unreadableReason(std::string_view dosPath);

// The same for a file that must also hold at least `minimumSize` bytes:
// "bbs/conf.dat: the file is empty", "Tolvar.cfg: the file holds 7 bytes".
std::string unusableReason(std::string_view dosPath, long long minimumSize);

// A host path as seen from anywhere: a relative one is joined to the
// current working folder, for readers (a mail from cron) that do not know it.
std::string absoluteHostPath(std::string_view hostPath);

}  // namespace platform
