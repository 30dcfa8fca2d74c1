// Reading files with Pillow, a decoder independent of ours, to show that what the BMP and TGA
// writers produce opens elsewhere.
#pragma once

#include <string>

#include "imaging/image.h"

namespace testsupport {

// A python interpreter that can import PIL; empty when there is none.
std::string PillowPython();

// Reads `path` with Pillow. The picture gets an alpha plane when Pillow's mode has one;
// `mode` receives that mode ("RGB", "RGBA", ...). False, with the reason in `mode`, when Pillow
// cannot read the file.
bool ReadWithPillow(const std::string& path, imaging::Image& out, std::string& mode);

}  // namespace testsupport
