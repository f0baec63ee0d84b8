#pragma once
// A private crashmail installation in a folder of the benchmark's own, for
// the pairs that time Tolvar against a real mail processor doing the same
// job: tossing a packet into a *.msg area, and scanning a *.msg area into a
// packet.

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// This system's address and the uplink's, as the crashmail setup knows them.
constexpr const char* kCrashmailArea = "GENERAL";

// Writes crashmail.prefs and the folders it names below `dir`: inbound,
// outbound, a temporary folder, the packet folders, and the *.msg areas
// GENERAL (echomail, linked to the uplink), BAD and NETMAIL. The paths in
// crashmail.prefs name the same folders below `runDir`, where the copy that
// crashmail runs on will lie.
bool writeCrashmailSetup(const std::filesystem::path& dir, const std::filesystem::path& runDir);
std::filesystem::path crashmailPrefs(const std::filesystem::path& dir);
std::filesystem::path crashmailAreaDir(const std::filesystem::path& dir);
std::filesystem::path crashmailInbound(const std::filesystem::path& dir);

// A type 2+ packet from the uplink to this system holding the stored
// messages `messages` (FTS-0001 *.msg files) as echomail of `areaTag`.
bool writePacket(const std::filesystem::path& packet, const std::vector<std::filesystem::path>& messages,
                 const std::string& areaTag);

// The number of packed messages in `packet`; 0 when it is no type 2 packet.
long countPackedMessages(const std::filesystem::path& packet);

}  // namespace bench
