// SPDX-License-Identifier: GPL-3.0-or-later
// The output names a run gives, one table for the window's list and the command line: both
// must plan the same files for the same sources.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct NamingCase {
    const char* what;
    std::vector<std::string> sources;  // under the test's folder, in list order
    const char* format;
    std::vector<std::string> outputs;  // in the output folder, in list order
};

inline const std::vector<NamingCase>& NamingCases()
{
    static const std::vector<NamingCase> cases = {
        {"two base names meet", {"one/a.jpg", "two/a.png"}, "png", {"a.png", "a_1.png"}},
        {"a numbered name meets a number",
         {"one/photo.jpg", "two/photo.jpg", "three/photo_1.jpg"},
         "bmp",
         {"photo.bmp", "photo_1.bmp", "photo_1_1.bmp"}},
        {"names with two dots",
         {"x/b.c.jpg", "y/b.c.png", "z/b.tif"},
         "jpg",
         {"b.c.jpg", "b.c_1.jpg", "b.jpg"}},
        {"formats the window reads",
         {"one/twowings.avif", "two/twowings.heic", "q/b.png"},
         "webp",
         {"twowings.webp", "twowings_1.webp", "b.webp"}},
    };
    return cases;
}

}  // namespace testsupport
