/* PNG encoder settings against speed and bytes: renders every SVG given on
 * the command line at 512 x 512 with librsvg (as the program does), then
 * compresses the same unfiltered or filtered rows with libspng (zlib) and
 * with libdeflate under several settings, and prints the encode time per
 * file and the total bytes. Built and run by raster.sh. */
#include <cairo.h>
#include <libdeflate.h>
#include <librsvg/rsvg.h>
#include <spng.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Every input is drawn into a 512 x 512 canvas, and every buffer below is sized from these two
   values. */
enum { W = 512, H = 512 };
/* One encoder configuration with its running totals, where secs and bytes accumulate over all
   input files. */
typedef struct {
  const char* name;
  int deflate; /* 0: libspng + zlib, 1: libdeflate on unfiltered rows */
  int filter;  /* libspng filter choice */
  int level;
  double secs, bytes;
} Setting;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  Setting set[] = {
      {"libspng/zlib, no filter", 0, SPNG_DISABLE_FILTERING, 3, 0, 0},
      {"libspng/zlib, no filter", 0, SPNG_DISABLE_FILTERING, 4, 0, 0},
      {"libspng/zlib, no filter", 0, SPNG_DISABLE_FILTERING, 6, 0, 0},
      {"libspng/zlib, adaptive filter", 0, SPNG_FILTER_CHOICE_ALL, 4, 0, 0},
      {"libspng/zlib, adaptive filter", 0, SPNG_FILTER_CHOICE_ALL, 6, 0, 0},
      {"libspng/zlib, up filter", 0, SPNG_FILTER_CHOICE_UP, 4, 0, 0},
      {"libdeflate, no filter", 1, 0, 1, 0, 0},
      {"libdeflate, no filter", 1, 0, 4, 0, 0},
      {"libdeflate, no filter", 1, 0, 6, 0, 0},
      {"libdeflate, no filter", 1, 0, 7, 0, 0},
      {"libdeflate, no filter", 1, 0, 9, 0, 0},
  };
  const int nset = sizeof set / sizeof set[0];
  /* Each PNG scanline is one filter-type byte followed by 4 bytes per pixel, so a row is 512*4+1 =
     2049 bytes. */
  const size_t rowBytes = W * 4 + 1;
  unsigned char* rgba = malloc(W * H * 4);
  unsigned char* raw = malloc(rowBytes * H);
  /* The compressed stream gets room of twice the unfiltered image size. */
  unsigned char* z = malloc(rowBytes * H * 2);
  for (int i = 1; i < argc; ++i) {
    RsvgHandle* h = rsvg_handle_new_from_file(argv[i], NULL);
    /* A file that cannot be loaded is skipped and adds no time or bytes. */
    if (!h) continue;
    rsvg_handle_set_dpi(h, 90);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(s);
    double nw = 0, nh = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(h, &nw, &nh) && nw > 0 && nh > 0) {
      /* Scale to fit and centre: a 200 x 100 drawing gives sc = min(2.56, 5.12) = 2.56, so it is
         drawn 512 x 256 at y offset 128. */
      double sc = W / nw < H / nh ? W / nw : H / nh;
      RsvgRectangle vp = {(W - nw * sc) / 2, (H - nh * sc) / 2, nw * sc, nh * sc};
      rsvg_handle_render_document(h, cr, &vp, NULL);
    }
    cairo_surface_flush(s);
    const unsigned char* p = cairo_image_surface_get_data(s);
    /* Cairo's ARGB32 is premultiplied and, on little-endian machines, stored B,G,R,A. This loop
       reverses the order to R,G,B and un-premultiplies with rounding: a = 128 and a stored 64 give
       (64*255+64)/128 = 128. Fully transparent pixels get zero colour. */
    for (int k = 0; k < W * H; ++k) {
      unsigned a = p[k * 4 + 3];
      for (int c = 0; c < 3; ++c) rgba[k * 4 + c] = a ? (p[k * 4 + 2 - c] * 255 + a / 2) / a : 0;
      rgba[k * 4 + 3] = a;
    }
    for (int y = 0; y < H; ++y) {
      /* Filter type 0 (none) starts each row, so libdeflate compresses exactly the scanlines an
         unfiltered PNG would hold. */
      raw[y * rowBytes] = 0;
      for (int b = 0; b < W * 4; ++b) raw[y * rowBytes + 1 + b] = rgba[y * W * 4 + b];
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    g_object_unref(h);
    for (int k = 0; k < nset; ++k) {
      double t0 = now();
      size_t n = 0;
      if (set[k].deflate) {
        /* The compressor is allocated and freed inside the timed region, so its setup cost counts
           in secs. */
        struct libdeflate_compressor* c = libdeflate_alloc_compressor(set[k].level);
        n = libdeflate_zlib_compress(c, raw, rowBytes * H, z, rowBytes * H * 2);
        libdeflate_free_compressor(c);
      } else {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx, SPNG_FILTER_CHOICE, set[k].filter);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, set[k].level);
        struct spng_ihdr ihdr = {W, H, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
        spng_set_ihdr(ctx, &ihdr);
        /* libspng filters the rgba pixels itself, so this path's time and bytes include filtering
           and PNG chunk framing, while the libdeflate path counts only the zlib stream. */
        spng_encode_image(ctx, rgba, W * H * 4, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        int err = 0;
        /* The encoded PNG is only measured through n, then released. */
        free(spng_get_png_buffer(ctx, &n, &err));
        spng_ctx_free(ctx);
      }
      set[k].secs += now() - t0;
      set[k].bytes += n;
    }
  }
  printf("| encoder | level | encode ms per file | total bytes |\n|---|---|---|---|\n");
  for (int k = 0; k < nset; ++k)
    printf("| %s | %d | %.2f | %.0f |\n", set[k].name, set[k].level, set[k].secs * 1000 / (argc - 1), set[k].bytes);
  return 0;
}
