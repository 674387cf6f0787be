#pragma once
// Assets: loaded data shared by many objects (meshes, clips, controllers, materials). They live
// in the object table like scene objects, so fields can reference them and the reference reads
// as none once the asset is unloaded.

#include "runtime/core/object.h"

#include <string>

namespace rt {

class Asset : public Object {
public:
    Asset() : Object(ObjectKind::Asset) {}
    std::string path;  // where it was loaded from, relative to the content folder
};

}  // namespace rt
