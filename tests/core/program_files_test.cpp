// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the tool pictures and the help file beside the program or in an installed prefix.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/program_files.h"

namespace fs = std::filesystem;

TEST(FindProgramFile, LooksBesideTheProgramThenInTheInstalledPrefix)
{
    const fs::path root = fs::path(testing::TempDir()) / "program_files";
    fs::remove_all(root);
    fs::create_directories(root / "build" / "skins");
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "share" / "rodivivaz" / "skins");
    std::ofstream(root / "build" / "skins" / "add.png") << "beside";
    std::ofstream(root / "usr" / "share" / "rodivivaz" / "skins" / "add.png") << "installed";
    std::ofstream(root / "usr" / "share" / "rodivivaz" / "ZezoVadozAvodovido.chm") << "help";

    const wxString build = (root / "build").string();
    const wxString bin = (root / "usr" / "bin").string();
    EXPECT_EQ(FindProgramFile(build, "skins/add.png"),
              (root / "build" / "skins" / "add.png").string());
    EXPECT_EQ(FindProgramFile(bin, "skins/add.png"),
              (root / "usr" / "share" / "rodivivaz" / "skins" / "add.png").string());
    EXPECT_EQ(FindProgramFile(bin, "ZezoVadozAvodovido.chm"),
              (root / "usr" / "share" / "rodivivaz" / "ZezoVadozAvodovido.chm").string());
    // Found nowhere: the place beside the program, for the message that names it.
    EXPECT_EQ(FindProgramFile(build, "ZezoVadozAvodovido.chm"),
              (root / "build" / "ZezoVadozAvodovido.chm").string());
}
