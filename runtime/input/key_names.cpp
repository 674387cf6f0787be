// Key fields in authored data are written by the key's name ("LeftShift", "C", "0"); "Alpha0" ..
// "Alpha9" read too. The names are those of keyName(), so scripts and scenes agree.

#include "runtime/input/input.h"
#include "runtime/reflect/type.h"

namespace rt::input {
namespace {

struct KeyNamesRegistrar {
    KeyNamesRegistrar() {
        reflect::TypeDesc& d = reflect::enumDesc<Key>();
        d.name = "Key";
        d.registered = true;
        for (int i = 0; i < int(Key::Count); ++i) d.enumNames.push_back({std::string(keyName(Key(i))), i});
        for (int i = 0; i <= 9; ++i)
            d.enumNames.push_back({"Alpha" + std::to_string(i), int(Key::Alpha0) + i});
    }
};
const KeyNamesRegistrar registrar;

}  // namespace
}  // namespace rt::input
