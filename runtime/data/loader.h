#pragma once
// Scenes and templates from JSON files under the content folder; the format is described in
// FORMAT.md beside this file.
//
// A file is built in three steps: every object and component (roots inactive), then every field
// and reference, then each root gets its authored active flag, so awake and onEnable already
// see the authored fields. Templates placed as instances are cloned in the first step and woken
// with the rest of the file. A file that does not fit is refused as a whole: nothing it built is
// left behind, and the error names the file and the JSON pointer of the fault:
//   "<content>/scenes/world1.json: /objects/3/components/0/fields/Speed: expected a number, got "fast""

#include "runtime/core/game_object.h"

#include <string>
#include <string_view>
#include <vector>

namespace rt::data {

struct BuildResult {
    std::vector<GameObject*> roots;  // the file's top-level objects, in file order
    std::string error;               // empty when the file was built
    bool ok() const { return error.empty(); }
};

// Builds a scene file (path relative to the content folder, or absolute) into the scene that
// new objects join, and activates it.
BuildResult buildScene(const std::string& path);
// The same from text; `path` is only used in messages and has no template or asset meaning.
BuildResult buildSceneFromText(std::string_view json, const std::string& path);

// The root of a template file, built once into inert template objects and cached by path;
// clone it with rt::instantiate. Null when refused, with the reason in `error`.
GameObject* loadTemplate(const std::string& path, std::string* error = nullptr);
// An uncached template from text (tools, fuzzing).
GameObject* buildTemplateFromText(std::string_view json, const std::string& path, std::string* error = nullptr);

// The path a cached template was loaded from, as files refer to it; empty for other objects.
std::string templatePath(const GameObject& root);

// The folder that authored paths are relative to: the content folder unless a test sets
// another. Each fresh runtime sets it back.
void setContentRoot(std::string dir);
const std::string& contentRoot();
// Absolute paths stay as they are; others are joined to the content root.
std::string resolvePath(const std::string& path);

// Forgets cached templates and unloads cached assets.
void clearCaches();

}  // namespace rt::data
