/*
 * Creates a temporary folder that lives as long as its TempTree, with binary file access below it,
 * and a guard that switches the process's current directory and back.
 */
#include "tests/support/temp_tree.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "bbs-tree-XXXXXX").string();
  // mkdtemp fills in the X's in place, hence the writable string; on failure `root_` stays empty
  // and the destructor removes nothing.
  if (char* made = mkdtemp(pattern.data())) root_ = made;
}

TempTree::~TempTree() {
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

fs::path TempTree::path(std::string_view relative) const { return root_ / fs::path(relative); }

void TempTree::write(std::string_view relative, std::string_view bytes) const {
  fs::path target = path(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempTree::read(std::string_view relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempTree::exists(std::string_view relative) const { return fs::exists(path(relative)); }

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  // The error_code overload keeps a failure from throwing out of the destructor.
  std::error_code ec;
  fs::current_path(previous_, ec);
}

}  // namespace testing_support
