/* Writes a HEIC file whose picture is stored as a P6 PPM gives it and shown turned by an
 * EXIF-style orientation (irot and imir boxes), which heif-enc cannot ask for.
 * Usage: heif_oriented in.ppm orientation out.heic */
#include <libheif/heif.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FILE* f = fopen(argv[1], "rb");
    int w = 0, h = 0, top = 0;
    if (!f || fscanf(f, "P6 %d %d %d", &w, &h, &top) != 3 || top != 255 || fgetc(f) == EOF)
        return 1;
    struct heif_image* image = NULL;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        if (fread(plane + (size_t)y * stride, 3, (size_t)w, f) != (size_t)w)
            return 1;
    fclose(f);
    struct heif_context* context = heif_context_alloc();
    struct heif_encoder* encoder = NULL;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    struct heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = (enum heif_orientation)atoi(argv[2]);
    struct heif_error e = heif_context_encode_image(context, image, encoder, options, NULL);
    if (e.code == heif_error_Ok)
        e = heif_context_write_to_file(context, argv[3]);
    if (e.code != heif_error_Ok) {
        fprintf(stderr, "%s\n", e.message);
        return 1;
    }
    return 0;
}
