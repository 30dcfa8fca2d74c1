// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the conversion: what the pictures of a run share, prepared once, and one
// source loaded, resized, watermarked and encoded. Knows nothing of lists or runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/convert/convert_params.h"
#include "core/convert/mark_cache.h"
#include "core/convert/name_template.h"
#include "core/convert/text_mask.h"
#include "imaging/format_registry.h"
#include "imaging/image.h"
#include "imaging/safe_file.h"
#include "imaging/status.h"

// What every picture of a run or a preview shares, made once on one thread by PrepareRun and
// then only read, by any number of threads at once.
struct PreparedRun {
    ConvertParams params;
    std::shared_ptr<const TextMask> text;           // the drawn text watermark; null: none
    std::shared_ptr<const imaging::Image> overlay;  // the decoded image watermark; null: none
    NameTemplate markText;  // the text watermark's fields ({name}, {date:%Y}, ...)
    bool markHasFields = false;
    // The marks made for each picture's size or text (shared by the workers, made once each);
    // null when the watermark is the same on every picture.
    std::shared_ptr<MarkCache> marks;
};

// Prepares `params` for its pictures: draws the text watermark or decodes the watermark image.
// A watermark that cannot be used (a font that names none, an image that does not load) is
// returned as the failure, and `run` is then ready without a watermark: the window goes on
// without it, a script is told.
imaging::Status PrepareRun(const ConvertParams& params, PreparedRun& run);

// Loads `source` (file system bytes) by its content and raises it to 24 bits: the one decode a
// picture gets in a run, however many outputs are made of it. Any thread.
// With `sizedFor`, a decoder that can decode reduced (camera raw at half its size) may hand back
// a smaller picture that still meets the size those settings make of it; FinishPicture plans
// from the file's size then.
imaging::Status LoadPicture(const std::string& source, imaging::Image& image,
                            const std::atomic<bool>* cancel = nullptr,
                            const ConvertParams* sizedFor = nullptr);

// Resizes, places, strips and watermarks a loaded picture of `source` as `run` says (the rest
// of PreparePicture, `number` as there); the image is empty on failure.
imaging::Status FinishPicture(const std::string& source, const PreparedRun& run,
                              imaging::Image& image, const std::atomic<bool>* cancel = nullptr,
                              size_t number = 1);

// The watermark of the made width x height picture of `source` (dateTaken and number for a
// text's fields): the text's mask or the picture to lay over, each null when there is none.
imaging::Status FindWatermark(const PreparedRun& run, const std::string& source, uint32_t width,
                              uint32_t height, const std::string& dateTaken, size_t number,
                              std::shared_ptr<const TextMask>& mask,
                              std::shared_ptr<const imaging::Image>& overlay);

// The steps' failure when `cancel` was raised: Cancelled, "image: cancelled " + `what`.
imaging::Status Cancelled(const std::string& what);
bool IsCancelled(const std::atomic<bool>* cancel);

// A file's modification date in local time, YYYY-MM-DD; empty when it cannot be read.
std::string FileDate(const std::string& path);

struct PictureFacts;
// Fills `facts` (its number kept) for a picture of `source` made width x height with `meta`:
// the date taken, else the file's date, and the decoder's note.
void TellFacts(const std::string& source, uint32_t width, uint32_t height,
               const imaging::Metadata& meta, PictureFacts& facts);

// The rest of FinishPicture for a picture already resized by `plan` (made of the source's
// size): placed, stripped and watermarked.
struct SizePlan;
imaging::Status FinishSizedPicture(const std::string& source, const PreparedRun& run, SizePlan plan,
                                   imaging::Image& image, size_t number);

// FinishPicture into `image`, made from `decoded` (a picture of `source` loaded by LoadPicture)
// without changing it: each output of a run is made so from the one decode.
imaging::Status MakePicture(const imaging::Image& decoded, const std::string& source,
                            const PreparedRun& run, imaging::Image& image,
                            const std::atomic<bool>* cancel = nullptr, size_t number = 1);

// Loads `source` (file system bytes) by its content, raises it to 24 bits, resizes and
// watermarks it as `run` says. Returns the load's failure (the image is then empty), a
// failed resize, or a text watermark whose fields make a text that cannot be drawn. Any
// thread. Setting `cancel` gives the work up at its next step with Cancelled. `number` is the
// picture's place in the run from 1, for the watermark's {n}.
imaging::Status PreparePicture(const std::string& source, const PreparedRun& run,
                               imaging::Image& image, const std::atomic<bool>* cancel = nullptr,
                               size_t number = 1);

// What a made picture tells about itself, for the names of templates that need it.
struct PictureFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string date;  // YYYY-MM-DD: taken (EXIF), else the source file's modification date
    // Given by the caller: the picture's place in the run from 1, for the watermark's {n}
    // (0: 1).
    size_t number = 0;
    // What the decoder wants the user to know of the source, though it was converted (a raw
    // file of which only the camera's preview could be read); empty otherwise.
    std::string note;
};

// Converts `source` as PreparePicture does and encodes it in the run's format into a temporary
// file beside `output`, handed to `staged` for its caller to commit or discard. JPEG is written
// at quality 90, TIFF uncompressed. Fails for a run without an output format without decoding.
// Setting `cancel` stops the work at its next step with Cancelled, nothing left on the disk.
// The picture's facts go to `facts` when given (its number is read from it).
imaging::Status StagePicture(const std::string& source, const std::string& output,
                             const PreparedRun& run, const std::atomic<bool>* cancel,
                             imaging::StagedFile& staged, PictureFacts* facts = nullptr);

// StagePicture for a picture already made by FinishPicture (`source` names it in messages and
// gives its date); the image is changed to fit the format.
imaging::Status StageMadePicture(imaging::Image& image, const std::string& source,
                                 const std::string& output, const PreparedRun& run,
                                 const std::atomic<bool>* cancel, imaging::StagedFile& staged,
                                 PictureFacts* facts = nullptr);

// The highest quality whose file of `picture` (in `format`, with `options`' other choices) has
// at most `limit` bytes, encoded into `bytes`: a search over the quality that steers by how the
// size changed and stops as soon as a file lands within a tenth below the limit. Unsupported
// for a format without a quality (or lossless); TooLarge, with the size reached, when even
// quality 1 is over. `encodes`, when given, counts the encodes made. Any thread.
imaging::Status EncodeWithin(const imaging::Image& picture, const imaging::FormatRow& format,
                             imaging::EncodeOptions options, uint64_t limit,
                             const std::atomic<bool>* cancel, std::vector<uint8_t>& bytes,
                             int* encodes = nullptr);

// Gives `output` the modification and access times of `source`; Io with the reason when they
// cannot be read or set (the file is written all the same).
imaging::Status CopyFileDates(const std::string& source, const std::string& output);

// StagePicture, committed: the one-file conversion.
imaging::Status ConvertPicture(const std::string& source, const std::string& output,
                               const PreparedRun& run);

// The failure of every picture of a run without an output format.
imaging::Status NoOutputFormat();
