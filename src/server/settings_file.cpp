/*
 * Reads and parses a file in one pass, reporting failure through the empty result and, if given,
 * error.
 */
#include "server/settings_file.h"

#include <fstream>

namespace server {

std::optional<nlohmann::json> readSettingsObject(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  // With exceptions off, bad syntax comes back as a discarded value.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = path + ": is not a JSON object";
    return std::nullopt;
  }
  return doc;
}

}  // namespace server
