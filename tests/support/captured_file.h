#pragma once
// Collects what an output writes to its FILE*, for tests of the outputs.

#include <cstdio>
#include <string>

namespace testing_support {

class CapturedFile {
 public:
  CapturedFile() : file_(std::tmpfile()) {}
  ~CapturedFile() {
    if (file_) std::fclose(file_);
  }
  CapturedFile(const CapturedFile&) = delete;
  CapturedFile& operator=(const CapturedFile&) = delete;
  std::FILE* get() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::string bytes;
    std::rewind(file_);
    int c;
    while ((c = std::fgetc(file_)) != EOF) bytes.push_back(static_cast<char>(c));
    return bytes;
  }

 private:
  std::FILE* file_;
};

}  // namespace testing_support
