#pragma once
// Authored files read as plain JSON (comments allowed), for tests that check how content is put
// together rather than what it does when loaded.

#include "runtime/core/content.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

inline nlohmann::json ReadContentJson(const std::string& path) {
    std::ifstream in(rt::contentPath(path));
    EXPECT_TRUE(in.good()) << path;
    return nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
}

// The scene places `templatePath` exactly once, without overrides, and holds no inline object
// named `name` beside it that could drift from the template.
inline void ExpectPlacesTemplateOnce(const std::string& scenePath, const std::string& templatePath,
                                     const std::string& name) {
    const nlohmann::json scene = ReadContentJson(scenePath);
    int placed = 0;
    for (const nlohmann::json& object : scene.at("objects")) {
        if (object.value("template", "") == templatePath) {
            ++placed;
            EXPECT_FALSE(object.contains("components")) << scenePath << ": " << name << " as its template has it";
        } else {
            EXPECT_NE(object.value("name", ""), name) << scenePath << ": an inline " << name << " beside the template's";
        }
    }
    EXPECT_EQ(placed, 1) << scenePath;
}
