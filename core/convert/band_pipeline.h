// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the conversion in bands of rows: decoded, resized and encoded a few rows
// at a time, so that what is held is the filter's ring and a band, not the picture. Taken for
// the sources that stream (see imaging/band_codecs.h); an output that needs the whole picture
// (a file size to aim at, a crop or a pad, a format written whole, a watermark, a change of
// colours) gets the resized picture assembled from the bands and goes on as a decoded one would.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/convert/picture_pipeline.h"
#include "imaging/band.h"
#include "imaging/safe_file.h"
#include "imaging/status.h"

// How a picture went through the conversion.
enum class BandRoute {
    Whole,     // decoded whole: the source does not stream
    Streamed,  // from the file to the output in bands
    Assembled  // decoded and resized in bands, then finished whole
};

// What a caller may learn of a streamed conversion (tests, benchmarks).
struct BandProbe {
    imaging::HeldBytes held;             // the bytes the stages hold
    BandRoute route = BandRoute::Whole;  // which way the picture went
    // Called after each band reached the output, with the rows written so far.
    std::function<void(uint32_t rows)> onBand;
};

// StagePicture for a source that streams: true with the conversion's outcome in `result`, the
// same file as the whole-picture path makes; false, with nothing done, for a source to be
// decoded whole.
bool StageStreamed(const std::string& source, const std::string& output, const PreparedRun& run,
                   const std::atomic<bool>* cancel, imaging::StagedFile& staged,
                   PictureFacts* facts, imaging::Status& result, BandProbe* probe = nullptr);

// What converting `source` as `run` says is expected to hold at its peak, in bytes, read from
// its header: the bands' ring and rows for a source that streams (and the resized picture when
// it is assembled); else the file, the decoded picture (with a progressive JPEG file's
// coefficients) and the resized one. A file whose size cannot be read from its header is taken
// to decode to twelve times its bytes.
uint64_t ExpectedMemory(const std::string& source, const PreparedRun& run);

// The budget a run's entries share when none is given: a quarter of the machine's memory,
// enough for two workers on the largest photographs whole while the rest stays with the
// desktop; 1 GiB when the machine does not say.
uint64_t DefaultMemoryBudget();
