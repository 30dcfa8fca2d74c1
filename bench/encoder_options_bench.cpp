// SPDX-License-Identifier: GPL-3.0-or-later
// What the encoders' settings buy on photographs: size and PSNR of every lossy format at
// qualities 50, 75, 90 and 100; JPEG's progression and subsampling against its default; PNG's
// efforts against libpng's own default level.
// Usage: encoder_options_bench [--photos DIR] [--max-files N] [--max-side N] [--reps N]
// DIR is the cache bench/fetch-photos.sh fills (its photos/ folder is searched for JPEG files);
// by default $RODIVIVAZ_BENCH_DATA, else ~/.cache/rodivivaz/bench-photos. Each photograph is
// reduced to three quarters of its size, or further to at most --max-side pixels a side
// (default 1600; 0: no limit), so that the slow encoders finish in minutes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/natural_picture.h"

namespace {

namespace fs = std::filesystem;
using imaging::EncodeOptions;
using imaging::FormatRow;
using imaging::Image;
using imaging::Status;

// Command-line values, filled in by main. Zero has a meaning of its own in two of them: maxFiles 0
// makes FindPhotos keep the whole list, and maxSide 0 leaves LoadPhoto with only its fixed
// reduction. reps is a lower bound for the JPEG and PNG tables, which raise it to 3 and 2.
struct Settings {
    std::string cache;
    size_t maxFiles = 4;
    uint32_t maxSide = 1600;
    int reps = 1;
};

// Result of a timed encode. The status has to be looked at first: after a failure, bytes may be
// empty or left from an earlier run. A default-made Status counts as success, which
// EncodeDefaultPngTimed relies on by setting it only when libpng fails.
struct Encoded {
    std::vector<uint8_t> bytes;
    double seconds = 0;  // the best of the runs
    Status status;
};

// Encodes the picture reps times and keeps the lowest CPU time together with the last run's bytes.
// reps must be at least 1, which main ensures; with 0 the loop would not run, and the result would
// be empty bytes and a time of 1e9 seconds.
Encoded EncodeTimed(const FormatRow& row, const Image& picture, const EncodeOptions& opt, int reps)
{
    Encoded e;
    e.seconds = 1e9;
    for (int r = 0; r < reps; ++r) {
        // A fresh writer for each run, so that a run neither appends to the previous output nor
        // profits from a buffer already grown.
        imaging::MemoryWriter out;
        const double t0 = CpuSeconds();
        e.status = row.encode(picture, opt, out);
        // The clock is read before the status check and before Take, so only the encoder and its
        // writes to the writer are counted.
        e.seconds = std::min(e.seconds, CpuSeconds() - t0);
        if (!e.status)
            return e;
        e.bytes = out.Take();
    }
    return e;
}

// Decodes what an encoder has just produced, both to prove that it can be read and to give the
// PSNR its second picture. The picture in back is to be used only when this returns true.
bool DecodeBack(const FormatRow& row, const std::vector<uint8_t>& bytes, Image& back)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return static_cast<bool>(row.decode(in, {}, back));
}

// --- libpng at its own defaults, written directly: the reference for our PNG efforts.

struct PngSink {
    std::vector<uint8_t> bytes;
};

// libpng's write callback. The pointer it fetches is the one WriteDefaultPng gave to
// png_set_write_fn, so the sink must live until png_write_end has returned.
void AppendPng(png_structp png, png_bytep data, size_t n)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + n);
}

// Passed in place of a null pointer, for which libpng would install its own flush, and that one
// treats the I/O pointer as a FILE; here it is a PngSink.
void FlushNothing(png_structp)
{
}

// The only place libpng's long jump lands here.
bool WriteDefaultPng(const Image& picture, PngSink& sink)
{
    // With null error handlers libpng uses its own, which print the message and long-jump to the
    // buffer set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both allocations, because info stays null when png could not be made;
    // png_destroy_write_struct accepts a pointer to a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must come before the first call that can raise an error, or the jump would have nowhere to
    // land. png and info are not changed after this point, so their values are still valid after
    // the jump, and the sink belongs to the caller, so its destructor is not skipped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, AppendPng, FlushNothing);
    // Only the form of the picture is set. No level, strategy or filter is chosen anywhere in this
    // function, which is what makes the result libpng's default; the compression constant here
    // names the method, not a level.
    png_set_IHDR(png, info, picture.Width(), picture.Height(), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each row must hold three bytes a pixel, as the RGB header promises. LoadPhoto drops the
    // alpha channel before any picture gets here.
    for (uint32_t y = 0; y < picture.Height(); ++y)
        png_write_row(png, picture.Row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The counterpart of EncodeTimed for the reference: same clock, same best-of-runs rule and same
// need for at least one run, so that the two times can be divided by each other.
Encoded EncodeDefaultPngTimed(const Image& picture, int reps)
{
    Encoded e;
    e.seconds = 1e9;
    for (int r = 0; r < reps; ++r) {
        PngSink sink;
        const double t0 = CpuSeconds();
        const bool ok = WriteDefaultPng(picture, sink);
        e.seconds = std::min(e.seconds, CpuSeconds() - t0);
        if (!ok) {
            e.status = Status::Fail(imaging::ErrorCode::Library, "png: libpng failed");
            return e;
        }
        e.bytes = std::move(sink.bytes);
    }
    return e;
}

// --- the photographs

// The JPEG files under the cache's photos/ folder, smallest file first, `count` of them spread
// over the list.
std::vector<fs::path> FindPhotos(const std::string& cache, size_t count)
{
    std::vector<fs::path> found;
    std::error_code ignored;
    const fs::path root = fs::path(cache) / "photos";
    if (!fs::is_directory(root, ignored))
        return found;
    // The error_code forms here and above make a missing or unreadable folder end in a short or
    // empty list rather than an exception; main then reports an empty one.
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file(ignored) && (ext == ".jpg" || ext == ".jpeg"))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(a) < fs::file_size(b);
    });
    if (count == 0 || found.size() <= count)
        return found;
    std::vector<fs::path> spread;
    // Evenly spaced positions from the first to the last: with 10 files and a count of 4 the step
    // is i * 9 / 3, which picks 0, 3, 6 and 9. A count of 1 would divide by zero without the max,
    // and with it takes position 0, the smallest file.
    for (size_t i = 0; i < count; ++i)
        spread.push_back(found[i * (found.size() - 1) / std::max<size_t>(count - 1, 1)]);
    return spread;
}

// The largest scale LoadPhoto ever applies; a limit on the longest side can only make it smaller.
constexpr double kLeastReduction = 0.75;

bool LoadPhoto(const fs::path& path, uint32_t maxSide, Image& picture)
{
    if (Status s = imaging::LoadFile(path.string(), imaging::ImageType::None, {}, picture); !s) {
        std::printf("cannot read %s: %s\n", path.c_str(), s.Message().c_str());
        return false;
    }
    // Every table works on plain RGB: WriteDefaultPng declares its rows as such, and the bits per
    // pixel of formats with and without alpha would not compare.
    picture.DropAlpha();
    picture.Meta() = {};  // the pixels alone: metadata would only add the same bytes everywhere
    // Reduced at least to three quarters: at its own size the photograph still holds its JPEG
    // blocks, which a JPEG at the source's quality would reproduce nearly exactly.
    const uint32_t longest = std::max(picture.Width(), picture.Height());
    // The smaller of the two scales wins. At a limit of 1600, a 6000 x 4000 photograph gets 1600 /
    // 6000 = 0.267 and becomes 1600 x 1067, while one 2000 wide could keep 0.8 but is held to 0.75
    // and becomes 1500 wide.
    double scale = kLeastReduction;
    if (maxSide != 0)
        scale = std::min(scale, double(maxSide) / longest);
    // Rounding could bring the short side of a very long, thin picture to 0, so each side is kept
    // at 1 or more.
    const Status s = picture.Resample(std::max<int64_t>(1, std::lround(picture.Width() * scale)),
                                      std::max<int64_t>(1, std::lround(picture.Height() * scale)));
    return static_cast<bool>(s);
}

// File size spread over the pixels: 213,400 bytes for 1600 x 1067 pixels is 1.0 bit a pixel,
// against 24 for the raw RGB.
double BitsPerPixel(size_t bytes, const Image& picture)
{
    return 8.0 * double(bytes) / (double(picture.Width()) * picture.Height());
}

// --- the three tables

struct LossyCase {
    const char* label;
    const char* word;
    EncodeOptions base;
};

// Builds the rows of the lossy table from the registry, in its order. main, RunLossy and
// PrintLossyAverages each call it anew and match its order to positions in the totals, so it must
// give the same list every time within a run.
std::vector<LossyCase> LossyCases()
{
    std::vector<LossyCase> cases;
    for (const FormatRow& row : imaging::FormatRegistry()) {
        // Leaves out formats that cannot be written and those without a quality setting, for which
        // the four qualities would mean nothing.
        if (!row.encode || !row.choices.quality || row.type == imaging::ImageType::J2k)
            continue;  // the bare code stream codes as the JP2 file does
        LossyCase c{row.outputWord.data(), row.outputWord.data(), {}};
        // A format with a choice of TIFF compression is lossy here only through JPEG inside it, so
        // that compression is forced and shown in the label; the word stays as it was for the
        // lookup.
        if (row.choices.tiffCompression) {
            c.label = "tif/jpeg";
            c.base.tiffCompression = EncodeOptions::TiffCompression::Jpeg;
        }
        cases.push_back(c);
    }
    return cases;
}

// The number of entries also fixes the layout of the lossy totals: case number times this length,
// plus the position of the quality.
constexpr int kQualities[] = {50, 75, 90, 100};

// Sums over the photographs for the closing averages.
struct Totals {
    double bpp = 0, psnr = 0, seconds = 0;
    int count = 0;
};

// Prints one photograph's lossy table and adds its figures to totals, which must have a slot for
// each case and quality.
void RunLossy(const Image& picture, const Settings& settings, std::vector<Totals>& totals)
{
    std::printf("  %-9s %7s %10s %7s %8s %8s\n", "format", "quality", "bytes", "bpp", "PSNR dB",
                "cpu s");
    size_t index = 0;
    for (const LossyCase& c : LossyCases()) {
        const FormatRow& row = *imaging::FindOutputFormat(c.word);
        for (int quality : kQualities) {
            EncodeOptions opt = c.base;
            opt.quality = quality;
            const Encoded e = EncodeTimed(row, picture, opt, settings.reps);
            Image back;
            // The slot is taken before the check, so a failed encode leaves its own slot without a
            // sample and the later ones stay in step. Case 2 at quality 90 is slot 2 * 4 + 2 = 10.
            Totals& t = totals[index++];
            if (!e.status || !DecodeBack(row, e.bytes, back)) {
                std::printf("  %-9s %7d CHECK FAILED %s\n", c.label, quality,
                            e.status.Message().c_str());
                continue;
            }
            const double psnr = testsupport::Psnr(picture, back);
            const double bpp = BitsPerPixel(e.bytes.size(), picture);
            std::printf("  %-9s %7d %10zu %7.3f %8.2f %8.3f\n", c.label, quality, e.bytes.size(),
                        bpp, psnr, e.seconds);
            t.bpp += bpp;
            t.psnr += psnr;
            t.seconds += e.seconds;
            ++t.count;
        }
    }
}

// Walks cases and qualities in the same order as RunLossy, so the running index finds the same
// slots again.
void PrintLossyAverages(const std::vector<Totals>& totals)
{
    std::printf("\nmean over the photographs\n  %-9s %7s %7s %8s %8s\n", "format", "quality", "bpp",
                "PSNR dB", "cpu s");
    size_t index = 0;
    for (const LossyCase& c : LossyCases())
        for (int quality : kQualities) {
            const Totals& t = totals[index++];
            // A slot in which every photograph failed has no samples and gets no row, which also
            // avoids a division by zero.
            if (t.count > 0)
                std::printf("  %-9s %7d %7.3f %8.2f %8.3f\n", c.label, quality, t.bpp / t.count,
                            t.psnr / t.count, t.seconds / t.count);
        }
}

struct JpegVariant {
    const char* label;
    EncodeOptions::Progressive progressive;
    EncodeOptions::Subsampling subsampling;
};

// The default form must stay first: RunJpeg takes the first entry as the reference for the ratios
// of all the others. main also uses the position to find the label for each total.
const JpegVariant kJpegVariants[] = {
    {"default (baseline 4:2:0)", EncodeOptions::Progressive::Default,
     EncodeOptions::Subsampling::Default},
    {"progressive 4:2:0", EncodeOptions::Progressive::Yes, EncodeOptions::Subsampling::S420},
    {"baseline 4:2:2", EncodeOptions::Progressive::No, EncodeOptions::Subsampling::S422},
    {"baseline 4:4:4", EncodeOptions::Progressive::No, EncodeOptions::Subsampling::S444},
    {"progressive 4:4:4", EncodeOptions::Progressive::Yes, EncodeOptions::Subsampling::S444},
};

// JPEG at quality 90 in each form against the default form, which is what the program wrote
// before it had these settings (the tests pin those bytes).
void RunJpeg(const Image& picture, const Settings& settings, std::vector<Totals>& totals)
{
    const FormatRow& row = *imaging::FindOutputFormat("jpg");
    std::printf("  %-26s %10s %8s %8s %8s %8s\n", "jpg q90", "bytes", "x size", "PSNR dB", "cpu s",
                "x time");
    Encoded today;
    size_t index = 0;
    for (const JpegVariant& v : kJpegVariants) {
        EncodeOptions opt;
        opt.quality = 90;
        opt.progressive = v.progressive;
        opt.subsampling = v.subsampling;
        // At least three runs, since the table shows a ratio of times, and noise in the reference
        // would move every row.
        const Encoded e = EncodeTimed(row, picture, opt, std::max(settings.reps, 3));
        Image back;
        if (!e.status || !DecodeBack(row, e.bytes, back)) {
            std::printf("  %-26s CHECK FAILED %s\n", v.label, e.status.Message().c_str());
            // Ends this photograph's table, since without the first row there is nothing to divide
            // by. Rows already added to the totals stay there.
            return;
        }
        if (index == 0)
            today = e;
        const double sizeRatio = double(e.bytes.size()) / today.bytes.size();
        // The floor of a microsecond keeps the ratio finite if the CPU clock did not advance
        // during the reference encode.
        const double timeRatio = e.seconds / std::max(today.seconds, 1e-6);
        const double psnr = testsupport::Psnr(picture, back);
        std::printf("  %-26s %10zu %8.3f %8.2f %8.3f %8.2f\n", v.label, e.bytes.size(), sizeRatio,
                    psnr, e.seconds, timeRatio);
        Totals& t = totals[index++];
        // Here Totals holds ratios to the default form rather than bits and seconds: a file 0.95
        // times as large adds 0.95 to bpp, and one that took twice as long adds 2 to seconds.
        t.bpp += sizeRatio;
        t.psnr += psnr;
        t.seconds += timeRatio;
        ++t.count;
    }
}

struct PngVariant {
    const char* label;
    int effort;  // -1: the default
};

const PngVariant kPngVariants[] = {
    {"effort 1 (fastest)", 1}, {"default", -1}, {"effort 4", 4},
    {"effort 6", 6},           {"effort 7", 7}, {"effort 9 (smallest)", 9},
};

// Compares our PNG encoder at several efforts with libpng's own default on the same pixels. The
// reference is encoded first, and without it no row is printed.
void RunPng(const Image& picture, const Settings& settings, std::vector<Totals>& totals)
{
    const FormatRow& row = *imaging::FindOutputFormat("png");
    const Encoded reference = EncodeDefaultPngTimed(picture, std::max(settings.reps, 2));
    if (!reference.status) {
        std::printf("  libpng default: %s\n", reference.status.Message().c_str());
        return;
    }
    std::printf("  %-22s %10s %8s %8s %8s\n", "png", "bytes", "x size", "cpu s", "x time");
    std::printf("  %-22s %10zu %8.3f %8.3f %8.2f\n", "libpng default level", reference.bytes.size(),
                1.0, reference.seconds, 1.0);
    size_t index = 0;
    for (const PngVariant& v : kPngVariants) {
        EncodeOptions opt;
        opt.effort = v.effort;
        const Encoded e = EncodeTimed(row, picture, opt, std::max(settings.reps, 2));
        Image back;
        // PNG must give back the same pixels, so a low PSNR is as much a failure here as a file
        // that does not decode, and its size is not worth showing.
        if (!e.status || !DecodeBack(row, e.bytes, back) || testsupport::Psnr(picture, back) < 99) {
            std::printf("  %-22s CHECK FAILED (not the same pixels) %s\n", v.label,
                        e.status.Message().c_str());
            continue;
        }
        const double sizeRatio = double(e.bytes.size()) / reference.bytes.size();
        const double timeRatio = e.seconds / std::max(reference.seconds, 1e-6);
        std::printf("  %-22s %10zu %8.3f %8.3f %8.2f\n", v.label, e.bytes.size(), sizeRatio,
                    e.seconds, timeRatio);
        Totals& t = totals[index++];
        // Ratios again, as in RunJpeg, this time to libpng's default; psnr stays 0, and the
        // closing PNG table has no column for it.
        t.bpp += sizeRatio;
        t.seconds += timeRatio;
        ++t.count;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    settings.cache = PhotoCache();
    // Options come in pairs of name and value, so a last word without a partner is passed over,
    // while an unknown name in a pair ends the program with code 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--photos")
            settings.cache = argv[i + 1];
        else if (name == "--max-files")
            settings.maxFiles = size_t(std::atoi(argv[i + 1]));
        else if (name == "--max-side")
            settings.maxSide = uint32_t(std::atoi(argv[i + 1]));
        else if (name == "--reps")
            settings.reps = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::printf("unknown option %s\n", name.c_str());
            return 2;
        }
    }
    const std::vector<fs::path> photos = FindPhotos(settings.cache, settings.maxFiles);
    if (photos.empty()) {
        std::printf("no photographs under %s/photos: run bench/fetch-photos.sh %s\n",
                    settings.cache.c_str(), settings.cache.c_str());
        return 1;
    }
    // One slot for each row of each table, shared by all photographs. The sizes must match the
    // lists the Run functions walk, since they index without a check.
    std::vector<Totals> lossy(LossyCases().size() * std::size(kQualities));
    std::vector<Totals> jpeg(std::size(kJpegVariants));
    std::vector<Totals> png(std::size(kPngVariants));
    for (const fs::path& path : photos) {
        Image picture;
        // An unreadable photograph has already been reported by LoadPhoto and adds no sample, so
        // the means cover only the pictures that were measured.
        if (!LoadPhoto(path, settings.maxSide, picture))
            continue;
        std::printf("\n%s, %u x %u\n", path.filename().c_str(), picture.Width(), picture.Height());
        RunLossy(picture, settings, lossy);
        RunJpeg(picture, settings, jpeg);
        RunPng(picture, settings, png);
    }
    PrintLossyAverages(lossy);
    std::printf("\nmean over the photographs, against the default JPEG at quality 90\n");
    std::printf("  %-26s %8s %8s %8s\n", "jpg q90", "x size", "PSNR dB", "x time");
    // These are means of each photograph's own ratio, so a small picture weighs as much as a large
    // one: ratios of 0.9 and 0.7 give 0.8 whatever the file sizes.
    for (size_t i = 0; i < jpeg.size(); ++i)
        if (jpeg[i].count > 0)
            std::printf("  %-26s %8.3f %8.2f %8.2f\n", kJpegVariants[i].label,
                        jpeg[i].bpp / jpeg[i].count, jpeg[i].psnr / jpeg[i].count,
                        jpeg[i].seconds / jpeg[i].count);
    std::printf("\nmean over the photographs, against libpng's default level\n");
    std::printf("  %-22s %8s %8s\n", "png", "x size", "x time");
    for (size_t i = 0; i < png.size(); ++i)
        if (png[i].count > 0)
            std::printf("  %-22s %8.3f %8.2f\n", kPngVariants[i].label, png[i].bpp / png[i].count,
                        png[i].seconds / png[i].count);
    return 0;
}
