// Round-trip pictures, and reading files with Pillow through a python3 pipe.
#include "support/pcx_pnm_interop.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "support/conformance.h"
#include "support/test_data.h"

namespace testsupport {

namespace {

// Prints "width height\n" and the RGB bytes of each picture named by the arguments, or
// "0 0\n" for one Pillow refuses. It goes to the shell in single quotes, so it holds none.
constexpr const char* kDumpScript = "import sys\n"
                                    "from PIL import Image\n"
                                    "for path in sys.argv[1:]:\n"
                                    "    try:\n"
                                    "        im = Image.open(path).convert(\"RGB\")\n"
                                    "    except Exception:\n"
                                    "        sys.stdout.buffer.write(b\"0 0\\n\")\n"
                                    "        continue\n"
                                    "    sys.stdout.buffer.write(b\"%d %d\\n\" % im.size)\n"
                                    "    sys.stdout.buffer.write(im.tobytes())\n";

// Supplies pictures for round-trip tests and decodes files with Pillow as a cross-check.
// ReadWithPillow starts one python3 process for the whole list and reads its output in path order:
// a text line with the size, then the raw RGB bytes. Nothing marks where a picture ends, so each
// read must take exactly the bytes the script wrote or what follows is misread. PipeCloser lets
// unique_ptr close the pipe on every return path. RoundTripPictures draws on the conformance
// manifest and adds generated patterns.
struct PipeCloser {
    void operator()(std::FILE* f) const { ::pclose(f); }
};

} // namespace

const std::string& PythonWithPillow()
{
    // The search starts processes, so it runs once and its answer, even an empty one, is kept.
    static const std::string python = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (std::system(
                    (std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0)
                return std::string(candidate);
        return std::string();
    }();
    return python;
}

bool ReadWithPillow(const std::vector<std::string>& paths, std::vector<imaging::Image>& out,
                    std::string& why)
{
    out.clear();
    std::string command = PythonWithPillow() + " -c '" + kDumpScript + "'";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    // Errors join the same stream as the pixels: a traceback where a size line is due makes fscanf
    // fail, which is reported below.
    std::unique_ptr<std::FILE, PipeCloser> pipe(::popen((command + " 2>&1").c_str(), "r"));
    if (!pipe) {
        why = "cannot run " + PythonWithPillow();
        return false;
    }
    for (const std::string& path : paths) {
        unsigned width = 0, height = 0;
        // fgetc takes exactly one newline. A newline in the fscanf format would skip any run of
        // whitespace, pixel bytes 10 and 32 included.
        if (std::fscanf(pipe.get(), "%u %u", &width, &height) != 2 ||
            std::fgetc(pipe.get()) != '\n') {
            why = "python3 with Pillow stopped before " + path;
            return false;
        }
        imaging::Image image;
        // A refused file, sent as 0 0, has no pixel bytes and adds an empty image, so out[i] still
        // belongs to paths[i].
        if (width != 0 && height != 0) {
            if (!image.Allocate(width, height, false)) {
                why = "pillow reported an impossible size for " + path;
                return false;
            }
            // Pillow sends rows unpadded, 3 * 2 * 3 = 18 bytes for a 3x2 picture, so a single read
            // relies on rows lying packed in memory.
            const size_t bytes = image.RowBytes() * height;
            if (std::fread(image.Pixels(), 1, bytes, pipe.get()) != bytes) {
                why = "pillow's pixels of " + path + " end early";
                return false;
            }
        }
        out.push_back(std::move(image));
    }
    return true;
}

std::vector<NamedPicture> RoundTripPictures()
{
    std::vector<NamedPicture> pictures;
    for (const ManifestRow& row : ManifestRows({"pcx", "pnm"})) {
        if (row.expect != "decode")
            continue;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!ReadReferencePng(DataPath("conformance/" + row.reference), width, height, rgba)) {
            // A nonfatal failure, so the remaining pictures are still collected.
            ADD_FAILURE() << "cannot read " << row.reference;
            continue;
        }
        imaging::Image image;
        if (!image.Allocate(width, height, false)) {
            ADD_FAILURE() << "cannot hold " << row.reference;
            continue;
        }
        // Drops the reference's alpha: green of pixel 2 moves from byte 9 to byte 7.
        for (size_t i = 0; i < size_t{width} * height; ++i)
            for (size_t c = 0; c < 3; ++c)
                image.Pixels()[i * 3 + c] = rgba[i * 4 + c];
        pictures.push_back({row.reference, std::move(image)});
    }
    pictures.push_back({"pattern 1x1", PatternImage(1, 1, false)});
    pictures.push_back({"pattern 3x2", PatternImage(3, 2, false)});
    pictures.push_back({"pattern 130x7", PatternImage(130, 7, false)});
    pictures.push_back({"pattern 5x4 with alpha", PatternImage(5, 4, true)});
    return pictures;
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    // The stream is a temporary that closes with this statement, so writing is over when the path
    // is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

} // namespace testsupport
