// Runs Pillow in a child process and reads back the pixels it decoded.
#include "support/bmp_tga_pillow.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Writes "width height mode\n" and then the picture as RGBA bytes.
const char* const kScript =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "mode = im.mode\n"
    "data = im.convert('RGBA').tobytes()\n"
    "open(sys.argv[2], 'wb').write(b'%d %d %s\\n' % (im.size[0], im.size[1], mode.encode()) + "
    "data)\n";

// Decodes one picture file with Pillow and turns the result into an imaging::Image. ReadWithPillow
// finds an interpreter, writes the script to the temporary folder, runs it through the shell and
// parses the result file it leaves beside the input. Success of the run is judged by the exit
// status, which an uncaught exception in the script makes nonzero. The mode argument carries
// Pillow's mode on success and the reason on failure.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

std::string PillowPython()
{
    // Debian's interpreter first: a python3 earlier on PATH may lack the Debian packages.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (Run(std::string(python) + " -c 'import PIL' >/dev/null 2>&1"))
            return python;
    return {};
}

bool ReadWithPillow(const std::string& path, imaging::Image& out, std::string& mode)
{
    out.Clear();
    const std::string python = PillowPython();
    if (python.empty()) {
        mode = "no python with PIL";
        return false;
    }
    const std::string script = testing::TempDir() + "read_with_pillow.py";
    const std::string result = path + ".pillow";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it runs.
    std::ofstream(script) << kScript;
    if (!Run(python + " '" + script + "' '" + path + "' '" + result + "' 2>/dev/null")) {
        mode = "pillow could not read " + path;
        return false;
    }
    std::ifstream in(result, std::ios::binary);
    uint32_t width = 0, height = 0;
    in >> width >> height >> mode;
    // Takes the one newline after the mode. Skipping whitespace in general could swallow pixel
    // bytes such as 10 or 32.
    in.get();
    std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), {});
    std::remove(result.c_str());
    // Catches a short result. Modes such as RGBA and LA contain an A and get an alpha plane; RGB,
    // L and P do not.
    if (rgba.size() != size_t{width} * height * 4 ||
        !out.Allocate(width, height, mode.find('A') != std::string::npos)) {
        mode = "pillow gave no picture for " + path;
        return false;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
            out.SetPixel(x, y, {p[0], p[1], p[2]});
            if (out.HasAlpha())
                out.AlphaRow(y)[x] = p[3];
        }
    return true;
}

}  // namespace testsupport
