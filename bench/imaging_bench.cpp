// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of the imaging layer on real photographs, beside libjpeg-turbo's own tools
// and Pillow. Prints figures; checks every output before timing it. Not a test.
//
// Usage: imaging_bench [--photos DIR] [--reps N] [--max-files N] [--only W1|W2|W3|codecs]
// The photographs come from Debian's wallpaper packages, fetched at run time by
// bench/fetch-photos.sh into $RODIVIVAZ_BENCH_DATA or ~/.cache/rodivivaz/bench-photos.
// Every figure is CPU time (user + system) of one core, the best of N runs: the machine may
// be shared, and wall time would measure the neighbours.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs.h"
#include "imaging/image.h"
#include "imaging/image_io.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using imaging::Image;
using imaging::ImageType;
using imaging::Status;

namespace {

// ---------------------------------------------------------------------------------------
// Small helpers

std::string Ms(double seconds)
{
    // Turns seconds into milliseconds with one decimal and no unit: 0.0123 becomes "12.3".
    // Workload processes print their stage times with it, so TimeWorkload has to divide by 1000
    // again.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1e3);
    return text;
}

std::string Fixed(double v, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::string SizeText(uint32_t w, uint32_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

// The program's rules for the new size.
void HalfSize(uint32_t w, uint32_t h, uint32_t& nw, uint32_t& nh)
{
    // Half, rounded up for odd sides: 1921 gives 961.0 and so 961, while 1920 gives 960.5, cut to
    // 960.
    nw = uint32_t(w * 0.5 + 0.5);
    nh = uint32_t(h * 0.5 + 0.5);
}

void FitSize(uint32_t w, uint32_t h, uint32_t box, uint32_t& nw, uint32_t& nh)
{
    // The smaller ratio decides, so that both sides fit. For 6000 x 4000 in a box of 800 the
    // ratios are 0.133 and 0.2; the first gives 800 x 533. The ratio passes through float, and
    // changing that could move a side by one pixel.
    const float rx = float(double(box) / w);
    const float ry = float(double(box) / h);
    const float s = std::min(rx, ry);
    nw = uint32_t(w * double(s) + 0.5);
    nh = uint32_t(h * double(s) + 0.5);
}

// Peak signal-to-noise ratio over all the bytes of two pictures. Returns -1 when the sizes differ
// and 99 when the pictures are equal, since the formula would divide by zero; a mean squared error
// of 1 gives 48.1 dB. The rows of both pictures must have the same number of bytes a pixel,
// because a's row length is used for both.
double Psnr(const Image& a, const Image& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    double sum = 0;
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.Row(y);
        const uint8_t* q = b.Row(y);
        for (size_t i = 0; i < a.RowBytes(); ++i) {
            const double d = double(p[i]) - q[i];
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.RowBytes()) * a.Height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Width, height and whether the file is progressive, from the JPEG frame header (read by
// seeking from segment to segment, so the coordinator never holds a whole file).
bool ReadJpegFrame(const std::string& path, uint32_t& w, uint32_t& h, bool& progressive)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t b[9];
    if (!in.read(reinterpret_cast<char*>(b), 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    // Each step reads a segment's marker and its length. A file that ends before a frame header
    // falls out of the loop and counts as unreadable.
    while (in.read(reinterpret_cast<char*>(b), 4)) {
        if (b[0] != 0xFF)
            return false;
        const uint8_t marker = b[1];
        // Big-endian, and it includes its own two bytes but not the marker, which is why the seek
        // below skips length - 2. A length under 2 is malformed and would move the position
        // backwards.
        const std::streamoff length = std::streamoff(b[2]) << 8 | b[3];
        // The frame headers lie in C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning), which share the range without describing a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!in.read(reinterpret_cast<char*>(b), 5))
                return false;
            // The five bytes are the sample precision, then height and width, high byte first: 0F
            // A0 is 4000. Height comes before width in the file.
            h = uint32_t(b[1]) << 8 | b[2];
            w = uint32_t(b[3]) << 8 | b[4];
            // The progressive kinds, with Huffman or arithmetic coding, on their own or in a
            // hierarchical file.
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return w > 0 && h > 0;
        }
        if (length < 2 || !in.seekg(length - 2, std::ios::cur))
            return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Child processes

struct ChildRun {
    // Stays false when the process could not be started or did not exit normally with code 0; the
    // CPU time and the output may still be filled in then.
    bool ok = false;
    double cpu = 0;  // user + system seconds
    long maxRssKib = 0;
    std::string out;  // what it printed
};

// Seconds as a fraction from the kernel's whole seconds and microseconds.
double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// Runs argv with stdin from `inFd` and stdout to `outFd` (or captured when outFd < 0).
ChildRun Run(const std::vector<std::string>& argv, int inFd = -1, int outFd = -1)
{
    // Starts the child, drains its output, then waits for it. The result says ok = false for a
    // failure at any step, including a program that was not found, which the child reports as exit
    // code 127.
    ChildRun r;
    int pipeFds[2] = {-1, -1};
    if (outFd < 0 && pipe(pipeFds) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        if (inFd >= 0)
            dup2(inFd, 0);
        // Standard output goes to the caller's file or to the pipe. Standard error is left alone,
        // so a child's complaints appear on the terminal and not in the captured text.
        dup2(outFd >= 0 ? outFd : pipeFds[1], 1);
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit and not exit: the child holds a copy of the parent's unflushed stdio buffers, and
        // exit would print them a second time.
        _exit(127);
    }
    if (pipeFds[1] >= 0) {
        // The parent must give up its own write end first, or read would never see the end of the
        // output once the child is gone.
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        // Read to the end before waiting: a child that printed more than the pipe holds would
        // block, and a wait placed first would then never return.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            r.out.append(buffer, size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage ru{};
    // wait4 returns the resource use of this one child, where getrusage would give a sum over all
    // the children waited for so far.
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
        return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    r.maxRssKib = ru.ru_maxrss;
    return r;
}

// djpeg | cjpeg -quality 90 > out, each process measured on its own.
bool RunFloor(const std::string& photo, const std::string& out, ChildRun& djpeg, ChildRun& cjpeg)
{
    int p[2];
    if (pipe(p) != 0)
        return false;
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t d = fork();
    if (d == 0) {
        dup2(p[1], 1);
        close(p[0]);
        execlp("djpeg", "djpeg", "-pnm", photo.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const pid_t c = fork();
    if (c == 0) {
        dup2(p[0], 0);
        dup2(outFd, 1);
        // Without this, cjpeg would itself hold a write end of the pipe it reads from and would
        // wait for an end of input that never comes.
        close(p[1]);
        execlp("cjpeg", "cjpeg", "-quality", "90", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes both ends for the same reason: the pipe ends only when the last copy of
    // its write end is closed.
    close(p[0]);
    close(p[1]);
    close(outFd);
    // Waits in the order of the pipe. Both processes are already running, so waiting for djpeg
    // first does not hold up cjpeg.
    for (auto [pid, run] : {std::pair{d, &djpeg}, std::pair{c, &cjpeg}}) {
        int status = 0;
        rusage ru{};
        if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
            return false;
        run->ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run->cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
        run->maxRssKib = ru.ru_maxrss;
    }
    return djpeg.ok && cjpeg.ok;
}

// Splits a child's report such as "decode=12.3 save=4.0" at white space and then at the first
// equals sign. Words without one, such as the "ok" of a verification, are dropped, and so is the
// rest of a message after its first space.
std::map<std::string, std::string> ParseFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    std::string token;
    while (in >> token) {
        const size_t eq = token.find('=');
        if (eq != std::string::npos)
            fields[token.substr(0, eq)] = token.substr(eq + 1);
    }
    return fields;
}

// A field as a number, or -1 when it is missing, which callers treat as not measured. Text that is
// not a number reads as 0, so the word "unsupported" has to be tested for before this is used.
double Field(const std::map<std::string, std::string>& f, const std::string& key)
{
    const auto it = f.find(key);
    return it == f.end() ? -1 : std::atof(it->second.c_str());
}

// The path of the running program, since the measured work is done by starting this same
// executable again with an internal option.
std::string SelfPath()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// ---------------------------------------------------------------------------------------
// The workloads, run in a child process of their own so that its peak memory is theirs.

enum class Workload { W1, W2, W3 };

struct WorkloadSpec {
    const char* name;
    const char* what;
    ImageType outType;
};

// In the order of the Workload enum, whose value is used as the index. The names double as the
// command-line words that ParseWorkload accepts, and the output type decides the encoder whatever
// the file is called.
const WorkloadSpec kWorkloads[] = {
    {"W1", "JPEG -> 50% bicubic -> JPEG q90", ImageType::Jpeg},
    {"W2", "JPEG -> PNG at 100%", ImageType::Png},
    {"W3", "JPEG -> fit into 800 x 800 -> uncompressed TIFF", ImageType::Tiff},
};

// One place for the size rule, shared by the work, its verification and the Pillow run, so that
// all of them produce pictures that can be compared.
void TargetSize(Workload w, uint32_t width, uint32_t height, uint32_t& nw, uint32_t& nh)
{
    if (w == Workload::W1)
        HalfSize(width, height, nw, nh);
    else if (w == Workload::W3)
        FitSize(width, height, 800, nw, nh);
    else
        nw = width, nh = height;
}

// Reads the photo's pixels with djpeg, for when our JPEG decoder is not there yet.
bool DecodeWithDjpeg(const std::string& photo, Image& out)
{
    // djpeg writes a binary PNM to the pipe: a short text header, then the raw rows.
    const std::string command = "djpeg -pnm '" + photo + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    unsigned w = 0, h = 0, maxval = 0;
    // The fgetc takes the single white-space byte that ends the header; left in, it would shift
    // every pixel by one byte. A grey photograph arrives as P5 and is refused here, because the
    // picture is allocated as RGB.
    bool ok = std::fscanf(pipe, "P6 %u %u %u", &w, &h, &maxval) == 3 && maxval == 255 &&
              std::fgetc(pipe) != EOF && out.Allocate(w, h, false);
    // The pixels are read in one piece, straight into the picture, so its rows must follow each
    // other without gaps. A short read makes the whole decode fail.
    if (ok)
        ok = std::fread(out.Pixels(), 1, out.RowBytes() * h, pipe) == out.RowBytes() * h;
    pclose(pipe);
    return ok;
}

// The reduced decode asks for at least twice the target, so that the bicubic shrink after it
// still averages away what the codec's reduction leaves (decoding straight to the target
// falls below 40 dB on some photographs); for W1 that is the full size, so W1 asks for the
// target itself.
imaging::DecodeOptions ShortcutOptions(Workload w, uint32_t width, uint32_t height)
{
    imaging::DecodeOptions opt;
    // For a 6000 x 4000 photo, W3 has a target of 800 x 533 and so asks for at least 1600 x 1066,
    // while W1 asks for its target of 3000 x 2000.
    TargetSize(w, width, height, opt.minWidth, opt.minHeight);
    if (w != Workload::W1) {
        opt.minWidth *= 2;
        opt.minHeight *= 2;
    }
    return opt;
}

// The work itself: prints "decode=.. resample=.. save=.. src=WxH out=WxH hwm=KiB" (seconds),
// or "fail=<stage> why=<message>".
int RunWorkload(Workload w, const std::string& photo, const std::string& out, bool shortcut)
{
    // The size comes from the file's header and not from the decoded picture: with the shortcut
    // the decoder may return a smaller one, and the target must be the same either way.
    uint32_t width = 0, height = 0;
    bool progressive = false;
    if (!ReadJpegFrame(photo, width, height, progressive)) {
        std::printf("fail=frame why=no-jpeg-frame\n");
        return 1;
    }
    imaging::DecodeOptions opt;
    if (shortcut)
        opt = ShortcutOptions(w, width, height);
    const double t0 = CpuSeconds();
    Image image;
    Status s = imaging::LoadFile(photo, ImageType::None, opt, image);
    const double t1 = CpuSeconds();
    std::string decode = Ms(t1 - t0);
    if (!s) {
        if (s.Code() != imaging::ErrorCode::Unsupported || !DecodeWithDjpeg(photo, image)) {
            std::printf("fail=decode why=%s\n", s.Message().c_str());
            return 1;
        }
        decode = "unsupported";
    }
    // Noted before the resize, which changes the picture in place; this shows how far the decoder
    // reduced it.
    const uint32_t srcW = image.Width(), srcH = image.Height();
    uint32_t nw = 0, nh = 0;
    TargetSize(w, width, height, nw, nh);
    const double t2 = CpuSeconds();
    if (Status r = image.Resample(nw, nh); !r) {
        std::printf("fail=resample why=%s\n", r.Message().c_str());
        return 1;
    }
    const double t3 = CpuSeconds();
    imaging::EncodeOptions eo;
    // Set for every workload, though only W3 writes TIFF: it is measured as uncompressed output.
    eo.tiffCompression = imaging::EncodeOptions::TiffCompression::None;
    eo.quality = 90;  // JPEG's
    s = imaging::SaveFile(image, out, kWorkloads[int(w)].outType, eo);
    const double t4 = CpuSeconds();
    // A failed save still prints this line and returns 0, with save=unsupported and the reason at
    // the end, so that the decode and resize figures are not lost. TimeWorkload checks for that
    // word.
    std::printf("decode=%s resample=%s save=%s src=%s out=%s hwm=%ld%s%s\n", decode.c_str(),
                Ms(t3 - t2).c_str(), s ? Ms(t4 - t3).c_str() : "unsupported",
                SizeText(srcW, srcH).c_str(), SizeText(image.Width(), image.Height()).c_str(),
                PeakKib(), s ? "" : " why=", s ? "" : s.Message().c_str());
    return 0;
}

// A prefix that lets the coordinator tell a missing codec from a wrong result: it looks for
// "bad=unsupported:" at the start of the line and then times the workload unchecked.
const char* Unsupported(const Status& s)
{
    return s.Code() == imaging::ErrorCode::Unsupported ? "unsupported:" : "";
}

// Checks a workload's output against what it must be: the right size; W2 and W3 losslessly
// equal to the source's (resampled) pixels; W1 re-decodes, and its PSNR against the full-size
// path's pixels. With `shortcut`, the PSNR of the reduced-decode path against the full path
// before any encoding. Prints "ok ... psnr=.." or "bad=<why>".
int VerifyWorkload(Workload w, const std::string& photo, const std::string& out, bool shortcut)
{
    uint32_t width = 0, height = 0;
    bool progressive = false;
    ReadJpegFrame(photo, width, height, progressive);
    uint32_t nw = 0, nh = 0;
    TargetSize(w, width, height, nw, nh);
    // The reference for everything below: the photo decoded at full size and resized by the same
    // rule, never encoded.
    Image full;
    if (Status s = imaging::LoadFile(photo, ImageType::None, {}, full); !s) {
        std::printf("bad=%s%s\n", Unsupported(s), s.Message().c_str());
        return 1;
    }
    // The header and the decoder must agree on the size, or the target worked out from the header
    // would be wrong for this picture.
    if (full.Width() != width || full.Height() != height) {
        std::printf("bad=decoded-%s-not-%s\n", SizeText(full.Width(), full.Height()).c_str(),
                    SizeText(width, height).c_str());
        return 1;
    }
    if (Status s = full.Resample(nw, nh); !s) {
        std::printf("bad=%s\n", s.Message().c_str());
        return 1;
    }
    std::string extra;
    // Compares the pixels of the two ways to the target size. Only the reference and the reduced
    // decode take part here; the output file is checked afterwards.
    if (shortcut) {
        Image reduced;
        if (Status s = imaging::LoadFile(photo, ImageType::None, ShortcutOptions(w, width, height),
                                         reduced);
            !s) {
            std::printf("bad=%s\n", s.Message().c_str());
            return 1;
        }
        extra = " reduced=" + SizeText(reduced.Width(), reduced.Height());
        if (Status s = reduced.Resample(nw, nh); !s) {
            std::printf("bad=%s\n", s.Message().c_str());
            return 1;
        }
        // The coordinator reads these two fields by name, and times the shortcut only when the
        // PSNR here is high enough.
        extra += " shortcut_psnr=" + Fixed(Psnr(reduced, full), 1);
    }
    Image written;
    if (Status s = imaging::LoadFile(out, ImageType::None, {}, written); !s) {
        std::printf("bad=%soutput-does-not-decode:%s\n", Unsupported(s), s.Message().c_str());
        return 1;
    }
    if (written.Width() != nw || written.Height() != nh) {
        std::printf("bad=output-%s-not-%s\n", SizeText(written.Width(), written.Height()).c_str(),
                    SizeText(nw, nh).c_str());
        return 1;
    }
    const double psnr = Psnr(written, full);
    // JPEG changes the pixels, so W1 has a floor of 30 dB: enough to catch swapped channels or
    // shifted rows, not a judgement of quality.
    if (w == Workload::W1 && psnr < 30) {
        std::printf("bad=jpeg-output-psnr-%.1f-below-30\n", psnr);
        return 1;
    }
    // PNG and uncompressed TIFF must return every pixel unchanged, so the largest difference has
    // to be 0. The PSNR is printed only as a hint of how wrong the result is.
    if (w != Workload::W1 && testsupport::MaxDifference(written, full, false) != 0) {
        std::printf("bad=lossless-output-differs psnr=%.1f\n", psnr);
        return 1;
    }
    std::printf("ok psnr=%.1f%s\n", psnr, extra.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Per-codec throughput on one large photograph.

struct CodecCase {
    // name is both the label in the table and the ending of the temporary file. lossless selects
    // the check: an exact match, or a PSNR that is only reported.
    const char* name;
    ImageType type;
    bool lossless;
    bool small;  // measured on a quarter-size picture (too slow at full size)
};

const CodecCase kCodecs[] = {
    {"bmp", ImageType::Bmp, true, false},    {"png", ImageType::Png, true, false},
    {"tiff", ImageType::Tiff, true, false},  {"tga", ImageType::Tga, true, false},
    {"pcx", ImageType::Pcx, true, false},    {"pnm", ImageType::Pnm, true, false},
    {"jpeg", ImageType::Jpeg, false, false}, {"jp2", ImageType::Jp2, true, true},
};

// Prints one line per codec: encode and decode time and throughput, file size, check.
int RunCodecs(const std::string& photo, const std::string& folder, int reps)
{
    // Every large buffer straight from the system and back, as for the program's pictures
    // past 32 MiB, so each run pays its page faults instead of reusing the last run's pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Image source;
    std::string origin = "our decoder";
    if (Status s = imaging::LoadFile(photo, ImageType::None, {}, source); !s) {
        // Any failure of our decoder is bridged by djpeg here, since the codecs need some real
        // picture whatever its source; the heading says which one supplied it.
        if (!DecodeWithDjpeg(photo, source)) {
            std::printf("cannot read %s: %s\n", photo.c_str(), s.Message().c_str());
            return 1;
        }
        origin = "djpeg (our JPEG decoder: " + s.Message() + ")";
    }
    Image quarter;
    // Half of each side is a quarter of the pixels: 4000 x 3000 becomes 2000 x 1500, so 12
    // megapixels become 3. The resize works on a clone, because source is still needed at full
    // size.
    if (Status s = source.Clone(quarter);
        !s || !quarter.Resample(source.Width() / 2, source.Height() / 2))
        return 1;
    std::printf("  picture %s (%.1f MP) from %s; jp2 at %s\n",
                SizeText(source.Width(), source.Height()).c_str(),
                source.Width() * double(source.Height()) / 1e6, origin.c_str(),
                SizeText(quarter.Width(), quarter.Height()).c_str());
    std::printf("  %-8s %10s %10s %10s %10s %10s  %s\n", "format", "enc ms", "enc MP/s", "dec ms",
                "dec MP/s", "file MB", "check");

    // The floor: read a file of the raw pixel bytes and copy them into a picture.
    {
        const std::string raw = folder + "/raw.bin";
        {
            // The braces close the stream, and so write out its buffer, before the timed loop
            // opens the same file.
            std::ofstream f(raw, std::ios::binary);
            f.write(reinterpret_cast<const char*>(source.Pixels()),
                    std::streamsize(source.RowBytes() * source.Height()));
        }
        double best = 1e9;
        for (int r = 0; r < reps; ++r) {
            const double t0 = CpuSeconds();
            std::ifstream f(raw, std::ios::binary);
            // Allocated anew in each run, so its cost, including the filling with zeros, is part
            // of the baseline, just as a decoder pays for its own buffers.
            std::vector<uint8_t> bytes(source.RowBytes() * source.Height());
            f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
            Image copy;
            if (!copy.Allocate(source.Width(), source.Height(), false))
                return 1;
            std::memcpy(copy.Pixels(), bytes.data(), bytes.size());
            best = std::min(best, CpuSeconds() - t0);
        }
        const double mp = source.Width() * double(source.Height()) / 1e6;
        std::printf("  %-8s %10s %10s %10s %10s %10s  %s\n", "read+copy", "-", "-",
                    Ms(best).c_str(), Fixed(mp / best, 0).c_str(),
                    Fixed(double(source.RowBytes()) * source.Height() / 1e6, 1).c_str(),
                    "baseline: file bytes read and copied");
        fs::remove(raw);
    }

    for (const CodecCase& c : kCodecs) {
        const Image& picture = c.small ? quarter : source;
        const double mp = picture.Width() * double(picture.Height()) / 1e6;
        const std::string path = folder + "/codec." + c.name;
        imaging::EncodeOptions eo;
        double encodeBest = 1e9;
        Status s;
        // The first failed save ends the loop. A new Status counts as success, or no run would
        // start.
        for (int r = 0; r < reps && s; ++r) {
            const double t0 = CpuSeconds();
            s = imaging::SaveFile(picture, path, c.type, eo);
            encodeBest = std::min(encodeBest, CpuSeconds() - t0);
        }
        if (!s) {
            std::printf("  %-8s %10s %10s %10s %10s %10s  %s\n", c.name, "unsupported", "-", "-",
                        "-", "-", s.Message().c_str());
            continue;
        }
        // In millions of bytes, the same unit as the raw size in the baseline row.
        const double fileMb = double(fs::file_size(path)) / 1e6;
        // One decode outside the clock, for the check. If it fails, d also keeps the timing loop
        // below from running.
        Image back;
        Status d = imaging::LoadFile(path, ImageType::None, {}, back);
        std::string check;
        if (!d)
            check = "decode: " + d.Message();
        else if (c.lossless)
            check = testsupport::MaxDifference(back, picture, false) == 0 ? "exact round trip"
                                                                          : "ROUND TRIP DIFFERS";
        else
            check = "psnr " + Fixed(Psnr(back, picture), 1) + " dB";
        double decodeBest = 1e9;
        for (int r = 0; r < reps && d; ++r) {
            const double t0 = CpuSeconds();
            // A new picture each time, so that every run pays for its allocation and none writes
            // into pages already in memory.
            Image again;
            d = imaging::LoadFile(path, ImageType::None, {}, again);
            decodeBest = std::min(decodeBest, CpuSeconds() - t0);
        }
        // Throughput uses the size of the picture that was really encoded, so the codec on the
        // quarter picture compares with the rest: 3 megapixels in 0.5 s are 6 MP/s.
        std::printf("  %-8s %10s %10s %10s %10s %10s  %s\n", c.name, Ms(encodeBest).c_str(),
                    Fixed(mp / encodeBest, 0).c_str(), d ? Ms(decodeBest).c_str() : "unsupported",
                    d ? Fixed(mp / decodeBest, 0).c_str() : "-", Fixed(fileMb, 2).c_str(),
                    check.c_str());
        fs::remove(path);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The coordinator: stays small itself (a child's peak memory counts its parent's at fork),
// and runs everything heavy in child processes.

struct Photo {
    // A photograph as the coordinator knows it: the facts from its frame header and no pixels.
    std::string path;
    std::string name;
    uint32_t width = 0, height = 0;
    bool progressive = false;
    double MegaPixels() const { return width * double(height) / 1e6; }
};

// Collects the JPEG files of at least 1920 x 1200 pixels in total, sorted by pixel count. The
// coordinator relies on that order for its spread and for naming the smallest and largest.
std::vector<Photo> FindPhotos(const std::string& cache)
{
    std::vector<Photo> photos;
    std::error_code ec;
    const fs::path root = fs::path(cache) / "photos";
    if (!fs::is_directory(root, ec))
        return photos;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (!entry.is_regular_file() || (ext != ".jpg" && ext != ".jpeg"))
            continue;
        Photo p;
        p.path = entry.path().string();
        p.name = entry.path().stem().string();
        // The limit is on the area and not on each side, so a portrait or a square picture passes
        // if it has 2,304,000 pixels. A file whose header cannot be read is left out silently.
        if (ReadJpegFrame(p.path, p.width, p.height, p.progressive) &&
            uint64_t{p.width} * p.height >= uint64_t{1920} * 1200)
            photos.push_back(p);
    }
    std::sort(photos.begin(), photos.end(),
              [](const Photo& a, const Photo& b) { return a.MegaPixels() < b.MegaPixels(); });
    return photos;
}

// W1 as Pillow does it. Image.open only reads the header, so load() is called inside the first
// interval to make the decoding count there. The imports happen before the first clock reading,
// and the times are printed in milliseconds under the same field names as our own report. The
// getattr serves Pillow releases with and without Image.Resampling.
const char* kPillowScript = R"(
import sys, time
from PIL import Image
src, out, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
bicubic = getattr(Image, 'Resampling', Image).BICUBIC
t0 = time.process_time()
im = Image.open(src); im.load()
t1 = time.process_time()
small = im.resize((w, h), bicubic)
t2 = time.process_time()
small.save(out, quality=90)
t3 = time.process_time()
print('decode=%f resample=%f save=%f' % ((t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3))
)";

// The first interpreter that can import PIL, or an empty string, in which case the Pillow columns
// show a dash. The import is tried in a child, as an interpreter may exist without Pillow.
std::string FindPython()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        ChildRun r = Run({candidate, "-c", "import PIL"});
        if (r.ok)
            return candidate;
    }
    return {};
}

// Times in seconds; -1 means not measured and is printed as a dash by Cell. note holds the reason
// when a run failed.
struct Stages {
    double decode = -1, resample = -1, save = -1, total = -1;
    long peakKib = -1;
    std::string note;
};

// Best of `reps` runs of a workload in its own process.
Stages TimeWorkload(Workload w, const Photo& photo, const std::string& out, bool shortcut, int reps)
{
    Stages best;
    for (int r = 0; r < reps; ++r) {
        std::vector<std::string> argv = {SelfPath(), "--workload", kWorkloads[int(w)].name,
                                         photo.path, out};
        if (shortcut)
            argv.push_back("--shortcut");
        // Each repetition is a new process, so neither memory nor warmed-up state passes from one
        // run to the next.
        const ChildRun run = Run(argv);
        const auto f = ParseFields(run.out);
        if (!run.ok || f.count("fail")) {
            best.note = run.out.empty() ? "crashed" : run.out;
            return best;
        }
        // total stays at -1 here, which tells the coordinator that this photo was not timed; the
        // resize time is kept because it is still our own.
        if (f.at("decode") == "unsupported" || f.at("save") == "unsupported") {
            best.note = "unsupported";
            best.resample = Field(f, "resample") / 1e3;
            return best;
        }
        const double decode = Field(f, "decode") / 1e3, resample = Field(f, "resample") / 1e3,
                     save = Field(f, "save") / 1e3;
        // The stages are those of the single fastest run, not the best of each stage, so that they
        // add up to the total. Runs of 100 + 20 + 50 and 90 + 30 + 60 ms give the first, 170 ms,
        // although the second decoded faster.
        if (best.total < 0 || decode + resample + save < best.total) {
            best.decode = decode;
            best.resample = resample;
            best.save = save;
            best.total = decode + resample + save;
        }
        const long hwm = long(Field(f, "hwm"));
        // The peak the child printed itself is preferred. The one from wait4 may include what the
        // process had from its parent at the fork, so it serves only when the child gave none.
        const long peak = hwm > 0 ? hwm : run.maxRssKib;
        // The lowest peak over the runs, chosen apart from the fastest time.
        best.peakKib = best.peakKib < 0 ? peak : std::min(best.peakKib, peak);
    }
    return best;
}

std::string Cell(double seconds)
{
    return seconds < 0 ? "-" : Ms(seconds);
}

// Runs the whole benchmark: finds or fetches the photographs, then has each workload checked and
// timed in children and prints a row for each photo, and last runs the codec table. It must never
// load a picture itself, or every child's memory figure would suffer.
int Coordinate(std::string cache, int reps, size_t maxFiles, const std::string& only)
{
    std::vector<Photo> photos = FindPhotos(cache);
    if (photos.empty()) {
        // The script is looked for beside this source file as it was named at compile time, so
        // fetching needs the source tree in place.
        const fs::path script = fs::path(__FILE__).parent_path() / "fetch-photos.sh";
        std::printf("fetching photographs into %s\n", cache.c_str());
        // The script writes to the same standard output, so our line has to leave the buffer first
        // to appear above it.
        std::fflush(stdout);
        const std::string command = "sh '" + script.string() + "' '" + cache + "'";
        if (std::system(command.c_str()) != 0) {
            std::printf("could not fetch the photographs (%s)\n", command.c_str());
            return 1;
        }
        photos = FindPhotos(cache);
    }
    if (photos.empty()) {
        std::printf("no JPEG photographs of 1920x1200 or more in %s\n", cache.c_str());
        return 1;
    }
    // The full list is kept for the codec table, whose choice of photo should not depend on
    // --max-files.
    const std::vector<Photo> all = photos;
    if (photos.size() > maxFiles) {  // spread over the sizes, the largest always in
        std::vector<Photo> picked;
        // With 10 photos and a limit of 4 this picks 0, 3, 6 and 9. A limit of 1 has its own
        // branch because maxFiles - 1 would be a division by zero; it takes the largest.
        for (size_t i = 0; i < maxFiles; ++i)
            picked.push_back(photos[maxFiles == 1 ? photos.size() - 1
                                                  : i * (photos.size() - 1) / (maxFiles - 1)]);
        photos = picked;
    }

    const testsupport::TempFolder tempFolder("imaging_bench");
    if (tempFolder.Path().empty())
        return 1;
    const std::string temp = tempFolder.Path().string();
    const std::string python = FindPython();

    std::printf("imaging_bench: %zu photographs (%s .. %s) from %s\n", photos.size(),
                SizeText(photos.front().width, photos.front().height).c_str(),
                SizeText(photos.back().width, photos.back().height).c_str(), cache.c_str());
    std::printf("CPU time (user + system) of one core, best of %d runs; ms unless marked.\n", reps);
    std::printf("Pillow: %s\n\n", python.empty() ? "not found (python3-pil)" : python.c_str());

    // Baseline memory of a workload process that does nothing.
    const long nopKib = long(Field(ParseFields(Run({SelfPath(), "--nop"}).out), "hwm"));

    for (int wi = 0; wi < 3; ++wi) {
        const Workload w = Workload(wi);
        const WorkloadSpec& spec = kWorkloads[wi];
        // The word "codecs" passes this test only to leave the loop just below; any other word
        // skips the workloads it does not name.
        if (!only.empty() && only != spec.name && only != "codecs")
            continue;
        if (only == "codecs")
            break;
        // Only W1 ends in a JPEG, so only there do the djpeg and cjpeg pair and the Pillow script
        // make a comparison.
        const bool withFloor = w == Workload::W1;
        std::printf("%s: %s\n", spec.name, spec.what);
        std::printf("%-34s %10s %7s %7s %7s %7s %7s", "photo", "size", "decode", "resamp", "save",
                    "total", "short");
        if (withFloor)
            std::printf(" %7s %7s %7s %7s %7s %7s %7s", "djpeg", "cjpeg", "floor", "x floor",
                        "pillow", "pil/us", "psnrPIL");
        std::printf(" %8s %8s %6s %6s %8s  %s\n", "peak MB", "bufs MB", "ratio", "net", "short MB",
                    "checks");
        // Indexed by the photo's progressive flag. The kinds are kept apart because a progressive
        // decoder has to hold the coefficients of the whole picture.
        double worstNet[2] = {0, 0};  // baseline, progressive
        double sumOurs = 0, sumFloor = 0, sumPillow = 0, sumShort = 0;
        // Cleared as soon as one photo fails its check or has no total, since sums that lack a
        // file would not be comparable.
        bool allTimed = true;
        for (const Photo& photo : photos) {
            const std::string out = temp + "/" + photo.name + "." + spec.name;
            uint32_t nw = 0, nh = 0;
            TargetSize(w, photo.width, photo.height, nw, nh);

            // Check first: one run, then its output.
            std::string checks;
            // This run's own result is not looked at: if it failed, the verification finds no
            // proper output. It goes without the shortcut, so the file checked is that of the full
            // path.
            Run({SelfPath(), "--workload", spec.name, photo.path, out});
            // W2 keeps the full size, so a reduced decode has no meaning for it; the empty word in
            // that place is not recognised as the option.
            const ChildRun verify = Run({SelfPath(), "--verify", spec.name, photo.path, out,
                                         w == Workload::W2 ? "" : "--shortcut"});
            const auto vf = ParseFields(verify.out);
            std::string line = verify.out.substr(0, verify.out.find('\n'));
            const bool verified = verify.ok && line.rfind("ok", 0) == 0;
            // A missing codec is no wrong output, so that photo goes on and its row shows whatever
            // can still be measured.
            if (!verified && line.rfind("bad=unsupported:", 0) != 0) {
                // A wrong output is not worth timing.
                std::printf("%-34s CHECK FAILED: %s\n", photo.name.substr(0, 34).c_str(),
                            line.c_str());
                allTimed = false;
                continue;
            }
            // substr(4) cuts off "bad=" and leaves the reason.
            checks = verified ? "ok" : "unchecked (" + line.substr(4) + ")";
            const double shortcutPsnr = Field(vf, "shortcut_psnr");
            if (verified)
                checks += " psnr " + Fixed(Field(vf, "psnr"), 1);
            if (shortcutPsnr >= 0)
                checks += ", shortcut " + vf.at("reduced") + " psnr " + Fixed(shortcutPsnr, 1);

            const Stages ours = TimeWorkload(w, photo, out, false, reps);
            Stages quick;
            // Below 40 dB the shortcut does not count as the same work, so its time is not taken.
            // For W2 the field is missing, which reads as -1 and also ends up here.
            if (verified && shortcutPsnr >= 40)
                quick = TimeWorkload(w, photo, out + ".short", true, reps);
            std::printf(
                "%-34s %10s %7s %7s %7s %7s %7s", photo.name.substr(0, 34).c_str(),
                (SizeText(photo.width, photo.height) + (photo.progressive ? "p" : "")).c_str(),
                Cell(ours.decode).c_str(), Cell(ours.resample).c_str(), Cell(ours.save).c_str(),
                Cell(ours.total).c_str(), Cell(quick.total).c_str());
            if (ours.total < 0)
                allTimed = false;
            sumOurs += std::max(ours.total, 0.0);
            // Where there is no shortcut time the normal one is added, so both sums cover the same
            // photos. With normal times of 300 and 200 ms and a shortcut of 180 for the first
            // only, the sums are 500 and 380.
            sumShort += quick.total > 0 ? quick.total : std::max(ours.total, 0.0);

            if (withFloor) {
                double floor = 1e9, djpegBest = 0, cjpegBest = 0;
                for (int r = 0; r < reps; ++r) {
                    ChildRun d, c;
                    // The tool times are kept as a pair from the run with the lowest sum, so that
                    // the two columns add up to the floor shown.
                    if (RunFloor(photo.path, out + ".floor.jpg", d, c) && d.cpu + c.cpu < floor) {
                        floor = d.cpu + c.cpu;
                        djpegBest = d.cpu;
                        cjpegBest = c.cpu;
                    }
                }
                double pillow = -1, pillowPsnr = -1;
                if (!python.empty()) {
                    const std::string pilOut = out + ".pillow.jpg";
                    for (int r = 0; r < reps; ++r) {
                        const ChildRun p = Run({python, "-c", kPillowScript, photo.path, pilOut,
                                                std::to_string(nw), std::to_string(nh)});
                        const auto pf = ParseFields(p.out);
                        const double t =
                            (Field(pf, "decode") + Field(pf, "resample") + Field(pf, "save")) / 1e3;
                        // A failed script prints no fields, and three times -1 would look like a
                        // very fast run; the test of p.ok keeps that out.
                        if (p.ok && (pillow < 0 || t < pillow))
                            pillow = t;
                    }
                    // Our output against Pillow's, compared in a child because both pictures have
                    // to be decoded. It shows how near the two resizes are, not how good either
                    // one is.
                    const ChildRun cmp = Run({SelfPath(), "--psnr", out, pilOut});
                    pillowPsnr = cmp.ok ? std::atof(cmp.out.c_str()) : -1;
                }
                std::printf(
                    " %7s %7s %7s %7s %7s %7s %7s", Ms(djpegBest).c_str(), Ms(cjpegBest).c_str(),
                    Ms(floor).c_str(), ours.total > 0 ? Fixed(ours.total / floor, 2).c_str() : "-",
                    Cell(pillow).c_str(),
                    ours.total > 0 && pillow > 0 ? Fixed(pillow / ours.total, 2).c_str() : "-",
                    pillowPsnr > 0 ? Fixed(pillowPsnr, 1).c_str() : "-");
                sumFloor += floor;
                sumPillow += std::max(pillow, 0.0);
            }
            // What the pixels alone need at three bytes each: the decoded picture, plus the
            // resized one where there is one. For 6000 x 4000, W1 needs 72,000,000 + 18,000,000
            // bytes and W2 only the first part.
            const double buffers =
                3.0 * photo.width * photo.height + (nw != photo.width ? 3.0 * nw * nh : 0);
            // The share of memory that is due to the work. With a peak of 100,000 KiB, an idle
            // process of 8,000 KiB and buffers of 90,000,000 bytes this is 92,000 * 1024 /
            // 90,000,000 = 1.05.
            const double net = (ours.peakKib - nopKib) * 1024.0 / buffers;
            if (ours.peakKib > 0)
                worstNet[photo.progressive] = std::max(worstNet[photo.progressive], net);
            std::printf(" %8s %8s %6s %6s %8s  %s%s\n",
                        ours.peakKib > 0 ? Fixed(ours.peakKib / 1024.0, 1).c_str() : "-",
                        Fixed(buffers / 1048576.0, 1).c_str(),
                        ours.peakKib > 0 ? Fixed(ours.peakKib * 1024.0 / buffers, 2).c_str() : "-",
                        ours.peakKib > 0 ? Fixed(net, 2).c_str() : "-",
                        quick.peakKib > 0 ? Fixed(quick.peakKib / 1024.0, 1).c_str() : "-",
                        checks.c_str(),
                        ours.note.empty() ? "" : (" [" + ours.note.substr(0, 60) + "]").c_str());
            // A run can take many minutes; flushing shows each row when it is done, even if the
            // output goes to a file.
            std::fflush(stdout);
        }
        if (allTimed) {
            std::printf("  all files: ours %s ms", Ms(sumOurs).c_str());
            // Shown only if at least some photo gained by the shortcut; otherwise the two sums are
            // equal or the shortcut was slower.
            if (sumShort < sumOurs)
                std::printf(", with the reduced-decode shortcut %s ms (%.2fx)",
                            Ms(sumShort).c_str(), sumOurs / sumShort);
            if (withFloor) {
                std::printf("; floor %s ms: ours %.2fx the floor (target <= 1.20)",
                            Ms(sumFloor).c_str(), sumOurs / sumFloor);
                if (sumShort < sumOurs)
                    std::printf(", shortcut %.2fx", sumShort / sumFloor);
                if (sumPillow > 0)
                    std::printf("; Pillow %s ms: Pillow/ours %.2f (target >= 1.30)%s",
                                Ms(sumPillow).c_str(), sumPillow / sumOurs,
                                sumShort < sumOurs
                                    ? (", shortcut " + Fixed(sumPillow / sumShort, 2)).c_str()
                                    : "");
            }
            std::printf("\n");
        } else {
            std::printf("  not every file could be timed (a codec is missing)\n");
        }
        std::printf("  p: progressive JPEG; short: the same workload decoding the JPEG at reduced "
                    "size first (timed only where it stays within 40 dB of the full path)\n");
        std::printf("  peak MB: the workload process's peak resident memory; bufs MB: decoded "
                    "+ resampled pixels; ratio: peak / bufs; net: (peak - %.1f MB, the peak of a "
                    "process that does nothing) / bufs; short MB: peak with the shortcut\n",
                    nopKib / 1024.0);
        std::printf("  worst net memory ratio: baseline JPEGs %.2f, progressive JPEGs %.2f "
                    "(target <= 1.20)\n\n",
                    worstNet[0], worstNet[1]);
    }

    if (!only.empty() && only != "codecs")
        return 0;
    // Per-codec throughput on the photo nearest 12 megapixels.
    const Photo* twelve = &all.front();
    for (const Photo& p : all)
        if (std::fabs(p.MegaPixels() - 12) < std::fabs(twelve->MegaPixels() - 12))
            twelve = &p;
    std::printf("Codecs on %s:\n", twelve->name.c_str());
    // In a child, so that the change to the allocator and the large pictures stay out of this
    // process. Its table is captured and printed whole when it ends.
    const ChildRun codecs = Run({SelfPath(), "--codecs", twelve->path, temp, std::to_string(reps)});
    std::printf("%s\n", codecs.out.c_str());
    return 0;
}

// The work behind --psnr: prints the single number the coordinator reads back. Pictures of
// different sizes print -1.00, which the table shows as a dash.
int ComparePsnr(const std::string& a, const std::string& b)
{
    Image x, y;
    if (!imaging::LoadFile(a, ImageType::None, {}, x) ||
        !imaging::LoadFile(b, ImageType::None, {}, y))
        return 1;
    std::printf("%.2f\n", Psnr(x, y));
    return 0;
}

// Looks a name up in kWorkloads and turns its position into the enum value; w is left as it was
// when nothing matches.
bool ParseWorkload(const std::string& name, Workload& w)
{
    for (int i = 0; i < 3; ++i)
        if (name == kWorkloads[i].name) {
            w = Workload(i);
            return true;
        }
    return false;
}

}  // namespace

// The same program plays two parts. With an internal option as its first word it is a child that
// does one piece of work and reports on standard output; otherwise it reads the user's options and
// becomes the coordinator.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Workload w;
    // Handled before everything else, because its peak is the baseline subtracted from the
    // workloads' and should hold nothing but the start of the process.
    if (!args.empty() && args[0] == "--nop") {
        std::printf("hwm=%ld\n", PeakKib());
        return 0;
    }
    // Workload and verification share one form: option, name, photo, output and perhaps --shortcut
    // in the fifth place. w is set by ParseWorkload in the condition, so it is read only when the
    // name was known.
    if (args.size() >= 4 && (args[0] == "--workload" || args[0] == "--verify") &&
        ParseWorkload(args[1], w)) {
        const bool shortcut = args.size() >= 5 && args[4] == "--shortcut";
        return args[0] == "--workload" ? RunWorkload(w, args[2], args[3], shortcut)
                                       : VerifyWorkload(w, args[2], args[3], shortcut);
    }
    if (args.size() == 4 && args[0] == "--codecs")
        return RunCodecs(args[1], args[2], std::max(1, std::atoi(args[3].c_str())));
    if (args.size() == 3 && args[0] == "--psnr")
        return ComparePsnr(args[1], args[2]);

    std::string cache = PhotoCache();
    int reps = 3;
    size_t maxFiles = 100;
    std::string only;
    // Names and values in pairs. Unknown names are passed over together with their value, and so
    // is a last word without one; counts below 1 are raised to 1, so the timing loops run at least
    // once.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--photos")
            cache = args[i + 1];
        else if (args[i] == "--reps")
            reps = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--only")
            only = args[i + 1];
        else if (args[i] == "--max-files")
            maxFiles = size_t(std::max(1, std::atoi(args[i + 1].c_str())));
    }
    return Coordinate(cache, reps, maxFiles, only);
}
