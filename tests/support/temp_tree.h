#pragma once
// A BBS tree in a fresh temporary folder, for tests that run the real code on
// files and compare the bytes that come out.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempTree {
 public:
  TempTree();   // creates a new empty folder
  ~TempTree();  // removes it with everything in it
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // `relative` uses "/" and is created with its folders.
  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;  // "" when missing
  bool exists(std::string_view relative) const;
  std::filesystem::path path(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

// Makes `dir` the current directory for its lifetime; the programs read
// Tolvar.cfg and write Tolvar.log in the current directory.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
