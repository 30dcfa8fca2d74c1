// SPDX-License-Identifier: GPL-3.0-or-later
// Runs Pillow in a child process and reads back the pixels it decoded.
#include "support/pillow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace testsupport {

namespace {

// For each file writes "<file>.pillow": "width height mode\n" and the picture as RGBA bytes,
// or "0 0 error\n" when Pillow cannot read it; and "<file>.pillow.icc", the colour profile
// Pillow found (empty for none).
const char* const kScript =
    "import sys\n"
    "from PIL import Image\n"
    "for path in sys.argv[1:]:\n"
    "    try:\n"
    "        im = Image.open(path)\n"
    "        head = b'%d %d %s\\n' % (im.size[0], im.size[1], im.mode.encode())\n"
    "        data = im.convert('RGBA').tobytes()\n"
    "        icc = im.info.get('icc_profile') or b''\n"
    "    except Exception:\n"
    "        head, data, icc = b'0 0 error\\n', b'', b''\n"
    "    open(path + '.pillow', 'wb').write(head + data)\n"
    "    open(path + '.pillow.icc', 'wb').write(icc)\n";

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

PillowPicture ReadResult(const std::string& path)
{
    PillowPicture result;
    std::ifstream in(path + ".pillow", std::ios::binary);
    uint32_t width = 0, height = 0;
    in >> width >> height >> result.mode;
    in.get();
    std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), {});
    std::remove((path + ".pillow").c_str());
    {
        std::ifstream icc(path + ".pillow.icc", std::ios::binary);
        result.iccProfile.assign(std::istreambuf_iterator<char>(icc), {});
    }
    std::remove((path + ".pillow.icc").c_str());
    if (width == 0 || rgba.size() != size_t{width} * height * 4 ||
        !result.image.Allocate(width, height, result.mode.find('A') != std::string::npos)) {
        result.mode = "pillow could not read " + path;
        result.image.Clear();
        return result;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
            result.image.SetPixel(x, y, {p[0], p[1], p[2]});
            if (result.image.HasAlpha())
                result.image.AlphaRow(y)[x] = p[3];
        }
    return result;
}

}  // namespace

std::string PillowPython()
{
    // Debian's interpreter first: a python3 earlier on PATH may lack the Debian packages.
    static const std::string python = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (Run(std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1"))
                return std::string(candidate);
        return std::string();
    }();
    return python;
}

std::vector<PillowPicture> ReadWithPillow(const std::vector<std::string>& paths)
{
    // One script per process: test programs run side by side.
    const std::string script =
        testing::TempDir() + "read_with_pillow_" + std::to_string(getpid()) + ".py";
    WriteBytes(script, kScript);
    std::string command = PillowPython() + " '" + script + "'";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    Run(command + " 2>/dev/null");
    std::vector<PillowPicture> results;
    for (const std::string& path : paths)
        results.push_back(ReadResult(path));
    return results;
}

}  // namespace testsupport
