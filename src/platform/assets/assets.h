#pragma once
// Assets: where one world finds its files. The scene list, scene files by name,
// templates by resource path (only inside templates/), and other resources (sprites,
// sounds, controllers) by path inside the assets folder.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/scene_data.h"

namespace engine {

class Assets {
 public:
  explicit Assets(std::string root);
  const std::string& root() const { return root_; }

  // assets/scenes/list.json, in order; read on first use.
  const std::vector<std::string>& sceneList();
  std::optional<std::string> sceneName(int index);
  std::string scenePath(std::string_view name) const;  // throws SceneError on a bad name

  // A template by resource path ("Prefabs/Player/Player P1"); cached. Throws SceneError
  // when the path leaves templates/ or the file is missing or bad.
  const Template& templ(std::string_view resourcePath);
  bool isTemplatePath(std::string_view resourcePath) const;

  // A resource file inside the assets folder ("sprites/hero.svg"); nullopt when the path
  // leaves the folder or the file does not exist.
  std::optional<std::string> resolve(std::string_view relative) const;

 private:
  std::string root_;
  std::optional<std::vector<std::string>> list_;
  std::map<std::string, std::unique_ptr<Template>, std::less<>> templates_;
};

// True when a relative resource path stays inside its folder: no "..", no absolute
// path, no backslashes, no empty segments, no control characters.
bool isSafeRelativePath(std::string_view p);

}  // namespace engine
