#pragma once
// readSettingsObject: the service's settings file as one JSON object, for each reader
// that takes its own keys from it (the room service's limits, the web port's proxies).
// A file that cannot be read or is not an object gives nothing, and the error names
// the file and why.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace server {

std::optional<nlohmann::json> readSettingsObject(const std::string& path, std::string* error);

}  // namespace server
