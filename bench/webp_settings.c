/* WEBP encoder settings at quality 80 against speed, bytes and fidelity:
 * renders every SVG given on the command line at 512 x 512 with librsvg the
 * way the program does (whole-pixel origin, scaled by the transform), turns
 * the premultiplied pixels into straight B,G,R,A once, then encodes the same
 * pixels under each setting in turn and prints, per setting, the encode time
 * per file, the total bytes and the mean PSNR (all four channels, decoded
 * against the input), with the heap settings of the worker processes.
 * Built and run by raster.sh.
 *
 *   webp_settings FILE.svg...  */
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webp/decode.h>
#include <webp/encode.h>

enum { W = 512, H = 512 };

typedef struct {
  const char* name;
  int method;
  int alphaFiltering; /* 0 none, 1 fast, 2 best */
  int sns;            /* spatial noise shaping, 0..100 (the library's default: 50) */
  int legacy;         /* 1: WebPEncodeBGRA, as before */
  double secs, bytes, psnr;
} Setting;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int Render(const char* path, unsigned char* straight) {
  RsvgHandle* h = rsvg_handle_new_from_file(path, NULL);
  if (!h) return 0;
  rsvg_handle_set_dpi(h, 90);
  unsigned char* px = calloc(W * H, 4);
  double nw = 0, nh = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &nw, &nh) && nw > 0 && nh > 0) {
    const double s = fmin(W / nw, H / nh);
    const int x = (int)floor((W - nw * s) / 2 + 0.5), y = (int)floor((H - nh * s) / 2 + 0.5);
    int x1 = (int)ceil(x + nw * s - 1e-6), y1 = (int)ceil(y + nh * s - 1e-6);
    if (x1 > W) x1 = W;
    if (y1 > H) y1 = H;
    cairo_surface_t* surf =
        cairo_image_surface_create_for_data(px + ((size_t)y * W + x) * 4, CAIRO_FORMAT_ARGB32, x1 - x, y1 - y, W * 4);
    cairo_t* cr = cairo_create(surf);
    cairo_scale(cr, s, s);
    RsvgRectangle vp = {0, 0, nw, nh};
    rsvg_handle_render_document(h, cr, &vp, NULL);
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
  }
  g_object_unref(h);
  for (int k = 0; k < W * H; ++k) {
    const unsigned a = px[k * 4 + 3];
    for (int c = 0; c < 3; ++c) straight[k * 4 + c] = a ? (unsigned char)((px[k * 4 + c] * 255 + a / 2) / a) : 0;
    straight[k * 4 + 3] = (unsigned char)a;
  }
  free(px);
  return 1;
}

/* PSNR of what is seen: premultiplied colour and alpha, so that colour under
 * transparent pixels (which the encoder may change) does not count. */
static double Psnr(const unsigned char* a, const unsigned char* b) {
  double se = 0;
  for (int i = 0; i < W * H; ++i) {
    const int aa = a[i * 4 + 3], ba = b[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const double d = (a[i * 4 + c] * aa - b[i * 4 + c] * ba) / 255.0;
      se += d * d;
    }
    se += (double)(aa - ba) * (aa - ba);
  }
  const double mse = se / (W * H * 4.0);
  return mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
}

int main(int argc, char** argv) {
  // The worker's heap settings: freed buffers stay in the heap for the next
  // picture instead of going back to the kernel (the encoder makes large ones).
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  Setting set[] = {
      {"WebPEncodeBGRA (before: method 4, alpha filter fast, sns 50)", 4, 1, 50, 1, 0, 0, 0},
      {"method 0", 0, 1, 50, 0, 0, 0, 0},
      {"method 1", 1, 1, 50, 0, 0, 0, 0},
      {"method 2", 2, 1, 50, 0, 0, 0, 0},
      {"method 3", 3, 1, 50, 0, 0, 0, 0},
      {"method 4, alpha filter none", 4, 0, 50, 0, 0, 0, 0},
      {"method 3, alpha filter none", 3, 0, 50, 0, 0, 0, 0},
      {"method 2, alpha filter none", 2, 0, 50, 0, 0, 0, 0},
      {"method 2, alpha filter none, sns 60 (chosen)", 2, 0, 60, 0, 0, 0, 0},
      {"method 2, alpha filter none, sns 70", 2, 0, 70, 0, 0, 0, 0},
      {"method 2, alpha filter none, sns 80", 2, 0, 80, 0, 0, 0, 0},
      {"method 1, alpha filter none, sns 60", 1, 0, 60, 0, 0, 0, 0},
  };
  const int nset = sizeof set / sizeof set[0];
  unsigned char* straight = malloc(W * H * 4);
  unsigned char* back = malloc(W * H * 4);
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    if (!Render(argv[i], straight)) continue;
    ++files;
    for (int k = 0; k < nset; ++k) {
      uint8_t* out = NULL;
      size_t n = 0;
      const double t0 = now();
      if (set[k].legacy) {
        n = WebPEncodeBGRA(straight, W, H, W * 4, 80, &out);
      } else {
        WebPConfig config;
        WebPConfigInit(&config);
        config.quality = 80;
        config.method = set[k].method;
        config.alpha_filtering = set[k].alphaFiltering;
        config.sns_strength = set[k].sns;
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.width = W;
        pic.height = H;
        WebPMemoryWriter wr;
        WebPMemoryWriterInit(&wr);
        pic.writer = WebPMemoryWrite;
        pic.custom_ptr = &wr;
        if (WebPPictureImportBGRA(&pic, straight, W * 4) && WebPEncode(&config, &pic)) {
          out = wr.mem;
          n = wr.size;
        } else {
          WebPMemoryWriterClear(&wr);
        }
        WebPPictureFree(&pic);
      }
      set[k].secs += now() - t0;
      set[k].bytes += n;
      if (n && WebPDecodeBGRAInto(out, n, back, W * H * 4, W * 4)) set[k].psnr += Psnr(straight, back);
      WebPFree(out);
    }
  }
  printf("| setting (quality 80) | encode ms per file | total bytes | bytes vs before | mean PSNR dB |\n");
  printf("|---|---|---|---|---|\n");
  for (int k = 0; k < nset; ++k)
    printf("| %s | %.2f | %.0f | %+.1f %% | %.2f |\n", set[k].name, set[k].secs * 1000 / files, set[k].bytes,
           100.0 * (set[k].bytes / set[0].bytes - 1), set[k].psnr / files);
  free(straight);
  free(back);
  return 0;
}
