// SPDX-License-Identifier: GPL-3.0-or-later
// The codec modules: parts of the program whose libraries are large to load (libheif with its
// encoders and decoders, libjxl, the text layout) are shared objects opened on first use, so a
// process that never meets such a file never pays for loading them.
#pragma once

#include <string>

namespace imaging {

// The entry `symbol` of the module `name` ("heif" is lib/rodivivaz/librodivivaz_heif.so beside
// the program's folder: ../lib/rodivivaz from the executable's), opened once per process; any
// thread. Null, with the reason in `error`, when the module or its entry cannot be found.
const void* LoadModuleEntry(const char* name, const char* symbol, std::string& error);

}  // namespace imaging
