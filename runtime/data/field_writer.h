#pragma once
// Writes authored JSON values into reflected fields, checking each against its description.

#include "runtime/data/json_util.h"
#include "runtime/reflect/type.h"

#include <string>

namespace rt::data::detail {

// Turns a reference as written in a file into the id of the object it names; throws a Fault
// when the reference does not fit.
class ReferenceResolver {
public:
    virtual ~ReferenceResolver() = default;
    virtual reflect::ObjectId resolve(const Json& j, const reflect::TypeDesc& type, const std::string& pointer) = 0;
};

// Writes `j` into the value of type `type` at `p`; members of records that are not given keep
// their values. Throws a Fault at the first value that does not fit.
void writeValue(const Json& j, const reflect::TypeDesc& type, void* p, const std::string& pointer,
                ReferenceResolver& refs);

// The layer named by a string or numbered 0..31.
int layerFrom(const Json& j, const std::string& pointer);

}  // namespace rt::data::detail
