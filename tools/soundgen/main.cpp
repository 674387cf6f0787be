// Writes every sound effect of the game as a 16-bit mono WAV file into the given folder
// (normally content/sounds). Run it again after changing a recipe and commit the files.

#include "tools/soundgen/recipes.h"

#include "runtime/audio/clip.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::size_t total = 0;
    for (const soundgen::Recipe& r : soundgen::recipes()) {
        const auto clip = rt::audio::synth::toClip(r.make(), r.name);
        const auto path = folder / (std::string(r.name) + ".wav");
        const std::string error = rt::audio::saveWav(clip, path);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const auto bytes = std::filesystem::file_size(path);
        total += bytes;
        std::printf("%-24s %6.3f s %8zu bytes\n", r.name, clip.length(), static_cast<std::size_t>(bytes));
    }
    std::printf("%zu bytes in all\n", total);
    return 0;
}
