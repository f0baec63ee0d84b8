#pragma once
// Why a file cannot be read, for the line below an error line that tells the
// sysop which host path was tried and what the system said.

#include <string>
#include <string_view>

namespace platform {

// "" when `dosPath` names a regular file that can be opened for reading;
// otherwise its host path, ": " and the system's reason ("bbs/Fidouser.lst:
// No such file or directory"). Nothing is created.
std::string unreadableReason(std::string_view dosPath);

}  // namespace platform
