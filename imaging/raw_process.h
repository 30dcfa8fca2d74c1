// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files are developed by LibRaw in a decoder process of the program's own
// (rodivivaz-raw-decoder, beside the executables or in lib/rodivivaz): a fault the library has
// on a hostile file ends that process, and that file fails with a reason while the program
// goes on. DecodeRaw and DecodeRawThumbnail (codecs.h) start the process, hand it the file's
// bytes and read its picture back; the development itself is DecodeRawHere and
// DecodeRawThumbnailHere, which the decoder program runs (and the fuzzer, in its own process).
#pragma once

#include <string>
#include <sys/types.h>

#include "imaging/byte_reader.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {

// The development in this process, as DecodeRaw and DecodeRawThumbnail describe it.
Status DecodeRawHere(ByteReader& in, const DecodeOptions& opt, Image& out);
Status DecodeRawThumbnailHere(ByteReader& in, const DecodeOptions& opt, Image& out);

// DecodeRaw (or, with `thumbnail`, DecodeRawThumbnail) of the open regular file `fd`, which the
// decoder reads itself: nothing of it is read or copied here.
Status DecodeRawFile(int fd, const DecodeOptions& opt, bool thumbnail, Image& out);

// The decoder program: reads the file from its standard input (a memory file, or the file), talks
// to the process that started it on descriptor 3 and ends. Its options are written by that process.
int RawDecoderMain(int argc, char** argv);

// Lets the files that the development refuses before LibRaw sees them (those naming a maker
// whose files the system's LibRaw has a fault on) through to LibRaw, in this process: the
// decoder program does, where a fault ends only itself. DecodeRawHere refuses them otherwise.
void LetRefusedRawMakersThrough();

// The decoder program the raw codec starts: beside the running executable, else in
// ../lib/rodivivaz from its folder (where the package installs it).
std::string RawDecoderProgram();

// For tests: run `program` instead (empty: the one found as above). Not for use while raw files
// are being decoded.
void SetRawDecoderForTesting(const std::string& program);
// For tests: the decoder processes started and not yet waited for, and the last one's id.
int RawDecodersRunning();
pid_t LastRawDecoderProcess();

}  // namespace imaging
