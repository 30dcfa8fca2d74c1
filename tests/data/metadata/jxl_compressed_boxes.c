/* Writes a JPEG XL container whose EXIF and XML boxes are Brotli-compressed ("brob"), which the
 * command-line tools of Debian 12 do not offer. Usage:
 * jxl_compressed_boxes IN.ppm EXIF.tiff XMP.xml OUT.jxl (IN: binary PPM, 8 bits). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jxl/encode.h>

/* Reads three files into memory, hands the pixels and both metadata payloads to one libjxl
   encoder, and copies the encoder's output to disk. The encoder is fed in a fixed sequence:
   settings, boxes, frame, end of input, and output is pulled only after that. A failed step clears
   a flag that skips the later stages, so the output file is opened only once the encoder has
   accepted everything. */
static unsigned char* ReadAll(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(*size + 4);
    if (data && fread(data, 1, *size, f) != *size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s IN.ppm EXIF.tiff XMP.xml OUT.jxl\n", argv[0]);
        return 2;
    }
    size_t ppmSize = 0, exifSize = 0, xmpSize = 0;
    unsigned char* ppm = ReadAll(argv[1], &ppmSize);
    unsigned char* exif = ReadAll(argv[2], &exifSize);
    unsigned char* xmp = ReadAll(argv[3], &xmpSize);
    unsigned width = 0, height = 0, top = 0;
    int header = 0;
    /* %n is not counted in sscanf's result, hence 3. For "P6 2 2 255", header becomes 10; one
       whitespace byte follows, so pixels start at 11 and 23 bytes are needed. */
    if (!ppm || !exif || !xmp ||
        sscanf((const char*)ppm, "P6 %u %u %u%n", &width, &height, &top, &header) != 3 ||
        top != 255 || (size_t)header + 1 + (size_t)width * height * 3 > ppmSize) {
        fprintf(stderr, "cannot read the inputs\n");
        return 1;
    }
    /* The Exif box starts with the count of bytes before the TIFF header: none. */
    unsigned char* exifBox = malloc(exifSize + 4);
    memset(exifBox, 0, 4);
    memcpy(exifBox + 4, exif, exifSize);

    JxlEncoder* enc = JxlEncoderCreate(NULL);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = width;
    info.ysize = height;
    info.bits_per_sample = 8;
    /* Lossless frames need the original colour profile kept. */
    info.uses_original_profile = JXL_TRUE;
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    /* The final 0 means rows without padding, as PPM stores them. */
    const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderFrameSettings* settings = NULL;
    /* The last argument of JxlEncoderAddBox requests Brotli compression. Box types are four
       characters, so "xml " keeps its space. */
    int ok = JxlEncoderUseContainer(enc, JXL_TRUE) == JXL_ENC_SUCCESS &&
             JxlEncoderUseBoxes(enc) == JXL_ENC_SUCCESS &&
             JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS &&
             JxlEncoderSetColorEncoding(enc, &srgb) == JXL_ENC_SUCCESS &&
             JxlEncoderAddBox(enc, "Exif", exifBox, exifSize + 4, JXL_TRUE) == JXL_ENC_SUCCESS &&
             JxlEncoderAddBox(enc, "xml ", xmp, xmpSize, JXL_TRUE) == JXL_ENC_SUCCESS;
    if (ok) {
        JxlEncoderCloseBoxes(enc);
        settings = JxlEncoderFrameSettingsCreate(enc, NULL);
        ok = settings && JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
             JxlEncoderAddImageFrame(settings, &format, ppm + header + 1,
                                     (size_t)width * height * 3) == JXL_ENC_SUCCESS;
    }
    /* Without this the encoder would keep expecting input and could not finish the stream. */
    JxlEncoderCloseInput(enc);
    FILE* out = ok ? fopen(argv[4], "wb") : NULL;
    unsigned char chunk[65536];
    JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
    /* ProcessOutput lowers room to the unused part of the chunk, so the difference is what it
       produced. */
    while (out && status == JXL_ENC_NEED_MORE_OUTPUT) {
        uint8_t* next = chunk;
        size_t room = sizeof chunk;
        status = JxlEncoderProcessOutput(enc, &next, &room);
        fwrite(chunk, 1, sizeof chunk - room, out);
    }
    ok = out && status == JXL_ENC_SUCCESS;
    if (out)
        fclose(out);
    JxlEncoderDestroy(enc);
    if (!ok)
        fprintf(stderr, "the encoder failed\n");
    return ok ? 0 : 1;
}
