#pragma once
// Project settings: the layer names (content/layers.json) and the build list of scenes
// (content/scenes.json). Every fresh runtime applies them and reads scenes through the loader.

#include <string>

namespace rt::data {

// Names the 32 layers from `file`; on a refusal the built-in names stay and `error` says why.
bool applyLayerNames(const std::string& file, std::string& error);
// Sets the build list from `file`; on a refusal the list is left empty.
bool applyBuildList(const std::string& file, std::string& error);

// Both of the above from the content root, logging any refusal, and makes the scene manager
// read scene files through the loader.
void applyProjectSettings();

}  // namespace rt::data
