// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tally::test {

class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the XXXXXX in templ's own buffer to a unique name and creates the folder
    // there.
    std::string templ = (std::filesystem::temp_directory_path() / "tallymere-test-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    // When mkdtemp fails, path_ stays empty and the destructor then removes nothing.
    path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Copies are deleted so that only one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tally::test
