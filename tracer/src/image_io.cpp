#include "image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <gif_lib.h>
#include <spng.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace vtracer {
namespace {

void checkSize(std::uint64_t w, std::uint64_t h)
{
    if (w == 0 || h == 0)
        throw DecodeError("the picture has no pixels");
    if (w * h > kMaxPixels || w > 1'000'000 || h > 1'000'000)
        throw DecodeError("the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)");
}

Image blankImage(int w, int h)
{
    checkSize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    return img;
}

bool startsWith(const std::vector<std::uint8_t>& b, const char* magic, std::size_t n, std::size_t at = 0)
{
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

// ---- PNG (libspng) ----
Image decodePng(const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx)
        throw DecodeError("out of memory");
    spng_set_image_limits(ctx.get(), 1'000'000, 1'000'000);
    spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);  // tolerate ancillary CRC errors only
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
        throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr))
        throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
    Image img = blankImage(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    if (int rc = spng_decode_image(ctx.get(), img.rgba.data(), img.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
    return img;
}

// ---- JPEG (TurboJPEG) ----
Image decodeJpeg(const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitDecompress(), tjDestroy);
    if (!tj)
        throw DecodeError("JPEG: cannot start the decoder");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &subsamp, &colorspace) != 0)
        throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
    Image img = blankImage(w, h);
    if (tjDecompress2(tj.get(), data, size, img.rgba.data(), w, 0, h, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        // A warning (for instance a truncated tail) still leaves a usable picture;
        // an error does not.
        if (tjGetErrorCode(tj.get()) != TJERR_WARNING)
            throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
    }
    return img;
}

// ---- TIFF (libtiff, read from memory) ----
struct MemFile {
    const std::vector<std::uint8_t>* bytes;
    toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    const auto size = static_cast<toff_t>(f->bytes->size());
    if (f->pos >= size)
        return 0;
    const auto count = std::min<toff_t>(static_cast<toff_t>(n), size - f->pos);
    std::memcpy(buf, f->bytes->data() + f->pos, count);
    f->pos += count;
    return static_cast<tsize_t>(count);
}
tsize_t memWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : static_cast<toff_t>(f->bytes->size());
    f->pos = base + off;
    return f->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes->size(); }
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

thread_local std::string tiffLastError;
void tiffError(const char* module, const char* fmt, va_list ap)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    tiffLastError = (module ? std::string(module) + ": " : std::string()) + buf;
}
void tiffWarning(const char*, const char*, va_list) {}

Image decodeTiff(const std::vector<std::uint8_t>& bytes)
{
    TIFFSetErrorHandler(tiffError);
    TIFFSetWarningHandler(tiffWarning);
    tiffLastError.clear();
    MemFile mem{&bytes};
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        TIFFClientOpen("input", "rm", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap), TIFFClose);
    if (!tif)
        throw DecodeError("TIFF: " + (tiffLastError.empty() ? std::string("not a readable TIFF file") : tiffLastError));
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    Image img = blankImage(static_cast<int>(w), static_cast<int>(h));
    std::vector<uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        throw DecodeError("TIFF: " + (tiffLastError.empty() ? std::string("cannot decode the picture") : tiffLastError));
    // libtiff hands back premultiplied colour for associated alpha; undo it.
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    bool associated = TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                      extra[0] == EXTRASAMPLE_ASSOCALPHA;
    for (std::size_t i = 0; i < raster.size(); ++i) {
        uint32_t p = raster[i];
        uint8_t a = TIFFGetA(p);
        uint8_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        if (associated && a > 0 && a < 255) {
            r = static_cast<uint8_t>(std::min(255, (r * 255 + a / 2) / a));
            g = static_cast<uint8_t>(std::min(255, (g * 255 + a / 2) / a));
            b = static_cast<uint8_t>(std::min(255, (b * 255 + a / 2) / a));
        }
        uint8_t* d = img.rgba.data() + i * 4;
        d[0] = r, d[1] = g, d[2] = b, d[3] = a;
    }
    return img;
}

// ---- BMP (our own reader: uncompressed 1/4/8/16/24/32 bits, bit fields, RLE4/RLE8) ----
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit MaskChannel(uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1u))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u))
            ++bits;
    }
    uint8_t get(uint32_t v) const
    {
        if (!mask)
            return 255;
        uint32_t x = (v & mask) >> shift;
        uint32_t maxv = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1);
        return static_cast<uint8_t>((x * 255 + maxv / 2) / maxv);
    }
};

Image decodeBmp(const std::vector<std::uint8_t>& b)
{
    auto need = [&](std::size_t n) {
        if (b.size() < n)
            throw DecodeError("BMP: the file is truncated");
    };
    need(14 + 12);
    const uint32_t dataOffset = le32(&b[10]);
    const uint32_t headerSize = le32(&b[14]);
    int64_t w = 0, h = 0;
    int bpp = 0;
    uint32_t compression = 0, colorsUsed = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {
        w = le16(&b[18]);
        h = static_cast<int16_t>(le16(&b[20]));
        bpp = le16(&b[24]);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        need(14 + headerSize);
        w = static_cast<int32_t>(le32(&b[18]));
        h = static_cast<int32_t>(le32(&b[22]));
        bpp = le16(&b[28]);
        compression = le32(&b[30]);
        colorsUsed = le32(&b[46]);
        if (headerSize >= 52 || compression == 3 || compression == 6) {
            std::size_t maskAt = 14 + 40;
            need(maskAt + 16);
            rMask = le32(&b[maskAt]);
            gMask = le32(&b[maskAt + 4]);
            bMask = le32(&b[maskAt + 8]);
            if (headerSize >= 56 || compression == 6)
                aMask = le32(&b[maskAt + 12]);
        }
    } else {
        throw DecodeError("BMP: unsupported header");
    }
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (w <= 0 || h <= 0)
        throw DecodeError("BMP: invalid size");
    checkSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    Image img = blankImage(static_cast<int>(w), static_cast<int>(h));
    auto put = [&](int64_t x, int64_t row, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
        int64_t y = topDown ? row : h - 1 - row;
        uint8_t* d = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        d[0] = r, d[1] = g, d[2] = bl, d[3] = a;
    };

    // Palette for indexed pictures.
    std::vector<uint8_t> pal;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8)
            throw DecodeError("BMP: unsupported bit depth");
        std::size_t count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > 256)
            throw DecodeError("BMP: invalid palette");
        std::size_t palAt = 14 + headerSize + ((compression == 3 && headerSize == 40) ? 12 : 0);
        need(palAt + count * paletteEntry);
        pal.assign(256 * 3, 0);
        for (std::size_t i = 0; i < count; ++i) {
            pal[i * 3 + 0] = b[palAt + i * paletteEntry + 2];
            pal[i * 3 + 1] = b[palAt + i * paletteEntry + 1];
            pal[i * 3 + 2] = b[palAt + i * paletteEntry + 0];
        }
    }
    if (dataOffset >= b.size())
        throw DecodeError("BMP: the file is truncated");

    if (compression == 1 || compression == 2) {  // RLE8 / RLE4, always bottom-up
        if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) || topDown)
            throw DecodeError("BMP: invalid run-length encoding");
        // Pixels that the encoding skips stay transparent.
        std::size_t p = dataOffset;
        int64_t x = 0, row = 0;
        auto index = [&](int i) {
            if (x < w && row < h)
                put(x, row, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 255);
            ++x;
        };
        while (p + 1 < b.size() && row < h) {
            uint8_t n = b[p], v = b[p + 1];
            p += 2;
            if (n > 0) {
                for (int i = 0; i < n; ++i)
                    index(compression == 1 ? v : (i % 2 == 0 ? v >> 4 : v & 15));
            } else if (v == 0) {
                x = 0, ++row;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (p + 1 >= b.size())
                    break;
                x += b[p], row += b[p + 1];
                p += 2;
            } else {
                std::size_t bytesUsed = compression == 1 ? v : (v + 1u) / 2u;
                if (p + bytesUsed > b.size())
                    throw DecodeError("BMP: the file is truncated");
                for (int i = 0; i < v; ++i)
                    index(compression == 1 ? b[p + i] : (i % 2 == 0 ? b[p + i / 2] >> 4 : b[p + i / 2] & 15));
                p += (bytesUsed + 1) & ~std::size_t(1);
            }
        }
        return img;
    }
    if (compression != 0 && compression != 3 && compression != 6)
        throw DecodeError("BMP: unsupported compression");

    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    need(dataOffset + stride * static_cast<std::size_t>(h));
    if (bpp == 16 && !rMask)
        rMask = 0x7c00, gMask = 0x03e0, bMask = 0x001f;
    if (bpp == 32 && !rMask)
        rMask = 0xff0000, gMask = 0xff00, bMask = 0xff;
    MaskChannel mr(rMask), mg(gMask), mb(bMask), ma(aMask);
    bool anyAlpha = false;
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* s = b.data() + dataOffset + stride * static_cast<std::size_t>(row);
        for (int64_t x = 0; x < w; ++x) {
            if (bpp <= 8) {
                int bitPos = static_cast<int>(x * bpp);
                int i = (s[bitPos / 8] >> (8 - bpp - bitPos % 8)) & ((1 << bpp) - 1);
                put(x, row, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 255);
            } else if (bpp == 24) {
                const uint8_t* q = s + x * 3;
                put(x, row, q[2], q[1], q[0], 255);
            } else if (bpp == 16 || bpp == 32) {
                uint32_t v = bpp == 16 ? le16(s + x * 2) : le32(s + x * 4);
                uint8_t a = ma.get(v);
                anyAlpha = anyAlpha || (aMask && a != 0);
                put(x, row, mr.get(v), mg.get(v), mb.get(v), a);
            } else {
                throw DecodeError("BMP: unsupported bit depth");
            }
        }
    }
    // An alpha mask whose every value is zero means the writer did not use alpha.
    if (aMask && !anyAlpha)
        for (std::size_t i = 3; i < img.rgba.size(); i += 4)
            img.rgba[i] = 255;
    return img;
}

// ---- GIF (giflib, first frame on the logical screen) ----
struct GifMem {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};
int gifRead(GifFileType* gif, GifByteType* buf, int n)
{
    auto* m = static_cast<GifMem*>(gif->UserData);
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes->size() - m->pos);
    std::memcpy(buf, m->bytes->data() + m->pos, count);
    m->pos += count;
    return static_cast<int>(count);
}

Image decodeGif(const std::vector<std::uint8_t>& bytes)
{
    GifMem mem{&bytes};
    int err = 0;
    GifFileType* raw = DGifOpen(&mem, gifRead, &err);
    if (!raw)
        throw DecodeError(std::string("GIF: ") + GifErrorString(err));
    auto closer = [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    };
    std::unique_ptr<GifFileType, decltype(closer)> gif(raw, closer);
    auto fail = [&]() -> DecodeError {
        const char* s = GifErrorString(gif->Error);
        return DecodeError(std::string("GIF: ") + (s ? s : "cannot decode the picture"));
    };
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            throw fail();
        if (type == TERMINATE_RECORD_TYPE)
            throw DecodeError("GIF: the file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                throw fail();
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    throw fail();
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            throw fail();
        const GifImageDesc& d = gif->Image;
        int sw = gif->SWidth > 0 ? gif->SWidth : d.Width;
        int sh = gif->SHeight > 0 ? gif->SHeight : d.Height;
        Image img = blankImage(sw, sh);
        if (d.Width <= 0 || d.Height <= 0)
            throw DecodeError("GIF: invalid frame size");
        ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map)
            throw DecodeError("GIF: the picture has no colour table");
        std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
        std::vector<int> rows;
        if (d.Interlace) {
            for (int start : {0, 4, 2, 1})
                for (int r = start; r < d.Height; r += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2))
                    rows.push_back(r);
        } else {
            for (int r = 0; r < d.Height; ++r)
                rows.push_back(r);
        }
        for (int r : rows) {
            if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR)
                throw fail();
            int y = d.Top + r;
            if (y < 0 || y >= sh)
                continue;
            for (int x = 0; x < d.Width; ++x) {
                int px = d.Left + x;
                int idx = line[static_cast<std::size_t>(x)];
                if (px < 0 || px >= sw || idx == transparent || idx >= map->ColorCount)
                    continue;
                uint8_t* o = img.rgba.data() + (static_cast<std::size_t>(y) * sw + px) * 4;
                o[0] = map->Colors[idx].Red, o[1] = map->Colors[idx].Green, o[2] = map->Colors[idx].Blue, o[3] = 255;
            }
        }
        return img;
    }
}

// ---- WEBP (libwebp; animated files give their first frame) ----
Image decodeWebp(const std::vector<std::uint8_t>& bytes)
{
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions opts;
    WebPAnimDecoderOptionsInit(&opts);
    opts.color_mode = MODE_RGBA;
    opts.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> dec(WebPAnimDecoderNew(&data, &opts),
                                                                           WebPAnimDecoderDelete);
    if (!dec)
        throw DecodeError("WEBP: not a readable WEBP file");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info))
        throw DecodeError("WEBP: not a readable WEBP file");
    Image img = blankImage(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame)
        throw DecodeError("WEBP: cannot decode the picture");
    std::memcpy(img.rgba.data(), frame, img.rgba.size());
    return img;
}

}  // namespace

Image decodeImage(const std::vector<std::uint8_t>& bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8))
        return decodePng(bytes);
    if (startsWith(bytes, "\xff\xd8\xff", 3))
        return decodeJpeg(bytes);
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4) || startsWith(bytes, "II+\0", 4) ||
        startsWith(bytes, "MM\0+", 4))
        return decodeTiff(bytes);
    if (startsWith(bytes, "BM", 2))
        return decodeBmp(bytes);
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6))
        return decodeGif(bytes);
    if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8))
        return decodeWebp(bytes);
    if (bytes.empty())
        throw DecodeError("the file is empty");
    throw DecodeError("not a picture in a supported format (PNG, JPEG, TIFF, BMP, GIF, WEBP)");
}

Image loadImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DecodeError("cannot open the file: " + std::string(std::strerror(errno)));
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0)
        throw DecodeError("cannot read the file");
    if (size > (std::streamoff(1) << 31))
        throw DecodeError("the file is too large");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw DecodeError("cannot read the file");
    return decodeImage(bytes);
}

}  // namespace vtracer
