#pragma once
// Helpers shared by the fuzz targets: a scratch folder for the readers that
// need files, a plain line cutter to check the readers against, and the check
// that stops the run with a report when a property fails.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz_support {

// Stops the run so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 32 && c < 127 && c != '\\') std::fputc(c, stderr);
      else std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

// A fresh folder in TMPDIR (scripts/fuzz.sh points it at a folder of its
// own, on the memory file system where there is one), made once per process
// and made the current directory, so that the readers open their files by
// relative names. Removed at a normal exit; the script removes what a crash
// leaves.
inline const std::filesystem::path& scratchDir() {
  // Never destroyed, so that the exit handler still finds it.
  static const std::filesystem::path* const dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bridge-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("no scratch folder");
    auto* made = new std::filesystem::path(pattern);
    std::filesystem::current_path(*made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
      std::filesystem::remove_all(scratchDir(), ec);
    });
    return made;
  }();
  return *dir;
}

inline void writeFile(const std::string& relative, std::string_view bytes) {
  std::filesystem::path target = scratchDir() / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("scratch file not written");
}

inline std::string readFile(const std::string& relative) {
  std::ifstream in(scratchDir() / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& relative) {
  return std::filesystem::exists(scratchDir() / relative);
}

inline void removeFile(const std::string& relative) {
  std::error_code ec;
  std::filesystem::remove(scratchDir() / relative, ec);
}

// A line of the host's message files and where it starts: a line ends at a
// CR, and an LF right after the CR belongs to that line end; a lone LF is part
// of the line. `ended` is false for a last line without its CR.
struct DosLine {
  std::size_t offset = 0;
  std::string text;
  bool ended = true;
};

inline std::vector<DosLine> dosLines(std::string_view bytes) {
  std::vector<DosLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t cr = bytes.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back({start, std::string(bytes.substr(start)), false});
      break;
    }
    lines.push_back({start, std::string(bytes.substr(start, cr - start)), true});
    start = cr + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

// The fuzz input grown to around `target` bytes by repeating it, so that
// the readers that work in fixed pieces meet their boundaries.
inline std::string repeatedTo(std::string_view bytes, std::size_t target) {
  std::string out;
  if (bytes.empty()) return out;
  while (out.size() < target) out += bytes;
  return out;
}

}  // namespace fuzz_support
