#pragma once
// A throwaway assets folder for tests that load scene and template files.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace testing_support {

class TempAssets {
 public:
  TempAssets() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("game-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "templates");
  }
  ~TempAssets() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempAssets(const TempAssets&) = delete;
  TempAssets& operator=(const TempAssets&) = delete;

  // Writes text to a path relative to the root, making folders as needed.
  void write(const std::string& relative, const std::string& text) const {
    auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace testing_support
