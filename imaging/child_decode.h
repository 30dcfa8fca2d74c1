// SPDX-License-Identifier: GPL-3.0-or-later
// A decode run in a child process of its own, for a decoding library that a hostile file can
// make fault: the fault ends the child, and that file fails with a reason, while the program
// goes on.
#pragma once

#include <functional>

#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {

// Runs `decode` in a forked child and hands back its picture (pixels, alpha, sizes and
// metadata) and its status in `out`. A child that dies or fails to report gives Corrupt
// ("`word`: the decoder failed on this file (signal 11)"); `opt.cancel` raised meanwhile kills
// the child and gives Cancelled. The child runs on one thread and ends without running the
// program's exit handlers. Any thread.
Status DecodeInChild(const std::function<Status(Image&)>& decode, const DecodeOptions& opt,
                     const char* word, Image& out);

}  // namespace imaging
