#pragma once
// The debug log of one world: plain lines, kept for tests and the headless runner,
// and echoed wherever the program wants them (a terminal, a file).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  void write(std::string line);
  // An engine error (a failed hook, a bad file): written like any line, and counted so a
  // runner can insist on a clean log.
  void error(std::string line);
  std::size_t errorCount() const { return errors_; }
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view text) const;  // a line equal to, or holding, text
  void clear() {
    lines_.clear();
    errors_ = 0;
  }
  // Called for every line as it is written; the game prints, tests stay quiet.
  void setEcho(std::function<void(const std::string&)> echo) { echo_ = std::move(echo); }

 private:
  std::vector<std::string> lines_;
  std::size_t errors_ = 0;
  std::function<void(const std::string&)> echo_;
};

}  // namespace engine
