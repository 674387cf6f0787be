// Writes every UI picture of the game as a PNG under the given folder (normally content/ui).
// Run it again after changing a recipe and commit the files.

#include "tools/uigen/pictures.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const uigen::Picture& p : uigen::pictures()) {
        const auto path = folder / (std::string(p.name) + ".png");
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::string error;
        if (!rt::render::savePng(path.string(), uigen::draw(p), error)) {
            std::fprintf(stderr, "%s: %s\n", path.string().c_str(), error.c_str());
            return 1;
        }
        std::printf("%-28s %4d x %-4d\n", p.name, p.width, p.height);
    }
    return 0;
}
