// SPDX-License-Identifier: GPL-3.0-or-later
// An animated source to an animated output: every frame resized, placed and watermarked as the
// first frame is, and written as one GIF or WebP animation.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "core/convert/picture_pipeline.h"
#include "imaging/animation.h"
#include "imaging/safe_file.h"
#include "imaging/status.h"

// Whether `run` writes the animations of its sources as animations: a GIF or WebP output, and
// not the first frame only.
bool WritesAnimations(const PreparedRun& run);

// Loads every frame of `source` and makes each of them as FinishPicture makes a picture
// (`number` as there); fails as the decoders and FinishPicture do, the animation then empty.
imaging::Status MakeAnimation(const std::string& source, const PreparedRun& run,
                              imaging::Animation& animation,
                              const std::atomic<bool>* cancel = nullptr, size_t number = 1);

// When `run` writes animations and `source` is a GIF or WebP file of more than one frame: the
// animation made by MakeAnimation, encoded into a temporary file beside `output` handed to
// `staged` (as StagePicture does), its outcome in `status`; true. Otherwise false, nothing
// done: the source is converted as one picture.
bool StageAnimation(const std::string& source, const std::string& output, const PreparedRun& run,
                    const std::atomic<bool>* cancel, imaging::StagedFile& staged, size_t number,
                    imaging::Status& status);
