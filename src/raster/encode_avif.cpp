/*
 * Encodes premultiplied BGRA pictures to AVIF and decodes AVIF back into them through libavif,
 * converting between the picture's bytes and a YUV 4:4:4 image in each direction. Each libavif
 * object is held by a unique_ptr with its own deleter, so every early return frees what was
 * created. Errors come back as text through an optional string, and each function returns false on
 * failure.
 */
#include "raster/encode_avif.h"

#include <avif/avif.h>
#include <algorithm>
#include <memory>

namespace {

// Accepts null, so callers may pass no error string; used with the comma operator as 'return
// SetError(...), false'.
void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

QString AvifReason(avifResult r) { return QString::fromUtf8(avifResultToString(r)); }

struct ImageDeleter {
  void operator()(avifImage* p) const { avifImageDestroy(p); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* p) const { avifEncoderDestroy(p); }
};
struct DecoderDeleter {
  void operator()(avifDecoder* p) const { avifDecoderDestroy(p); }
};

}  // namespace

bool EncodeAvif(const RasterPicture& pic, int quality, bool lossless, QByteArray& out, QString* error,
                AvifSettings settings) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  std::unique_ptr<avifImage, ImageDeleter> image(
      avifImageCreate(static_cast<uint32_t>(pic.width), static_cast<uint32_t>(pic.height), 8, AVIF_PIXEL_FORMAT_YUV444));
  if (!image) return SetError(error, QStringLiteral("AVIF encoder: out of memory")), false;
  image->yuvRange = AVIF_RANGE_FULL;
  // The identity matrix keeps R, G and B as the planes unchanged, which with 4:4:4 and full range
  // leaves every pixel exact.
  if (lossless) image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  // Tells libavif the rows hold premultiplied colour, so it does the alpha conversion itself; the
  // decoder sets the same below.
  rgb.alphaPremultiplied = AVIF_TRUE;
  // Read only: libavif takes the rows as they are.
  rgb.pixels = const_cast<uint8_t*>(pic.pixels.data());
  rgb.rowBytes = static_cast<uint32_t>(pic.width) * 4;
  avifResult r = avifImageRGBToYUV(image.get(), &rgb);
  if (r != AVIF_RESULT_OK) return SetError(error, QStringLiteral("AVIF encoder: %1").arg(AvifReason(r))), false;

  std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
  if (!encoder) return SetError(error, QStringLiteral("AVIF encoder unavailable")), false;
  // One thread: the batch already runs a worker a core.
  encoder->maxThreads = 1;
  encoder->speed = settings.speed;
  // Quality 100 .. 0 onto the quantizer 0 (best) .. 63 (worst).
  const int q = lossless ? AVIF_QUANTIZER_LOSSLESS : ((100 - std::clamp(quality, 0, 100)) * 63 + 50) / 100;
  encoder->minQuantizer = encoder->maxQuantizer = q;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = q;
  avifRWData output = AVIF_DATA_EMPTY;
  r = avifEncoderWrite(encoder.get(), image.get(), &output);
  if (r != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return SetError(error, QStringLiteral("AVIF encoder: %1").arg(AvifReason(r))), false;
  }
  out = QByteArray(reinterpret_cast<const char*>(output.data), static_cast<qsizetype>(output.size));
  avifRWDataFree(&output);
  return true;
}

bool DecodeAvif(const QByteArray& bytes, RasterPicture& out, QString* error, qint64 maxPixels) {
  std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
  if (!decoder) return SetError(error, QStringLiteral("AVIF decoder unavailable")), false;
  decoder->maxThreads = 1;
  // The pixel limit is clamped to at least 1 and at most libavif's default limit, so a larger
  // MaxPixels does not raise it.
  decoder->imageSizeLimit = static_cast<uint32_t>(std::clamp<qint64>(maxPixels, 1, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  decoder->imageDimensionLimit = 32767;
  decoder->ignoreExif = decoder->ignoreXMP = AVIF_TRUE;
  std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreateEmpty());
  if (!image) return SetError(error, QStringLiteral("AVIF decoder: out of memory")), false;
  avifResult r = avifDecoderReadMemory(decoder.get(), image.get(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()));
  if (r != AVIF_RESULT_OK)
    return SetError(error, QStringLiteral("not a readable AVIF file (%1)").arg(AvifReason(r))), false;
  // The picture is sized from the decoded header and the conversion writes straight into its
  // buffer; on failure it is reset to empty.
  out.allocate(static_cast<int>(image->width), static_cast<int>(image->height));
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_TRUE;
  rgb.pixels = out.pixels.data();
  rgb.rowBytes = static_cast<uint32_t>(out.width) * 4;
  r = avifImageYUVToRGB(image.get(), &rgb);
  if (r != AVIF_RESULT_OK) {
    out = {};
    return SetError(error, QStringLiteral("not a readable AVIF file (%1)").arg(AvifReason(r))), false;
  }
  return true;
}

bool LooksLikeAvif(const QByteArray& head) {
  // Bytes 4 to 7 hold the box type and 8 to 11 the major brand; only the major brand is compared.
  if (head.size() < 12 || head.mid(4, 4) != "ftyp") return false;
  const QByteArray brand = head.mid(8, 4);
  return brand == "avif" || brand == "avis";
}
