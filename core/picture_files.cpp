/*
 * Converts an image to 8-bit RGB and writes it as a BMP, PNG or JPEG file. The three save
 * functions reject an empty image, convert the pixels once and hand WriteReplacing a callback that
 * encodes into an open FILE*. WriteReplacing owns that stream and its temporary file, and decides
 * from the callback, flush, close and rename results whether the target is replaced. Errors raised
 * inside libpng and libjpeg return by longjmp to the encoder, which turns them into False and a
 * message.
 */
#include "core/picture_files.h"

#include "core/file_utils.h"

#include <QImage>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace core {

namespace {

// Takes the error number as an argument so that a caller can save errno before its clean-up calls
// change it.
std::string CreateError(const std::string& fileName, int err) {
    return "Cannot create file \"" + fileName + "\". " + std::strerror(err);
}

// Writes through write(file) into a temporary file beside fileName and renames it over
// fileName. write returns False (with its message) when the picture could not be written.
bool WriteReplacing(const std::string& fileName, std::string* error,
                    const std::function<bool(FILE*, std::string&)>& write) {
    std::string message;
    // mkstemp overwrites the six X characters in place, so tmp holds the real name afterwards.
    // Staying in the target's folder keeps the later rename within one file system.
    std::string tmp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        if (error) *error = CreateError(fileName, errno);
        return false;
    }
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails, the
    // descriptor is still separate and has to be closed by hand.
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // Saved first because close and unlink may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        if (error) *error = CreateError(fileName, err);
        return false;
    }
    // The callback must leave f open, since it is flushed and closed below on success and on
    // failure alike.
    bool ok = write(f, message);
    // Buffered bytes may reach the disk only now, so a full disk can show up here after every
    // fwrite succeeded. Testing ok keeps the first error's message.
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        message = "Write error: " + std::string(std::strerror(errno));
    }
    // fclose stands before the ok test so that the stream is closed even after an earlier failure.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        message = "Write error: " + std::string(std::strerror(errno));
    }
    if (ok && std::rename(tmp.c_str(), fileName.c_str()) != 0) {
        ok = false;
        message = CreateError(fileName, errno);
    }
    // Covers a failed rename too, because the temporary file still exists then.
    if (!ok) {
        ::unlink(tmp.c_str());
        if (error) *error = message;
    }
    return ok;
}

// The picture's rows as 8-bit RGB.
QImage Rgb888(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// Stores the low bytes bytes of v at offset at, lowest first: 54 in 4 bytes becomes 36 00 00 00 in
// hex. The vector must already be long enough, as it is not grown here.
void PutLE(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// libpng's faults end in a longjmp back to the writer.
void PngError(png_structp png, png_const_charp message) {
    // The error pointer is the message string that WritePng gave to png_create_write_struct.
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "PNG error";
    // libpng does not allow an error handler to return.
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which prints to stderr; a warning does not fail the save.
void PngWarning(png_structp, png_const_charp) {}

bool WritePng(const QImage& rgb, FILE* f, std::string& message) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
    if (!png) {
        message = "Out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        message = "Out of memory";
        return false;
    }
    // Has to be set before the calls below, which can fail. On a jump back here PngError has
    // already filled message, so only the structs remain to be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// pub must stay the first member: JpegErrorExit gets a pointer to it and casts that back to the
// whole struct.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// Stands in for libjpeg's default handler, which would end the process.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

bool WriteJpeg(const QImage& rgb, FILE* f, std::string& message) {
    jpeg_compress_struct cinfo;
    JpegErrorManager jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.text[0] = 0;
    // Armed before jpeg_create_compress, since that call can already report an error.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        message = jerr.text;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, because the defaults are chosen from it.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool CheckImage(const QImage& image, std::string* error) {
    if (!image.isNull() && image.width() > 0 && image.height() > 0) return true;
    if (error) *error = "Invalid bitmap";
    return false;
}

} // namespace

bool SaveBitmapAsBMP(const QImage& image, const std::string& fileName, std::string* error) {
    if (!CheckImage(image, error)) return false;
    const QImage rgb = Rgb888(image);
    const uint32_t w = uint32_t(rgb.width()), h = uint32_t(rgb.height());
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * h;
    std::vector<unsigned char> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutLE(header, 2, 54 + dataSize, 4);
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    PutLE(header, 10, 54, 4);
    PutLE(header, 14, 40, 4);
    PutLE(header, 18, w, 4);
    // A positive height declares the rows bottom-up, so it must agree with the row loop below.
    PutLE(header, 22, h, 4);
    PutLE(header, 26, 1, 2);
    PutLE(header, 28, 24, 2);
    PutLE(header, 34, dataSize, 4);
    return WriteReplacing(fileName, error, [&](FILE* f, std::string& message) {
        if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) {
            message = "Write error";
            return false;
        }
        // Only the first 3 * w bytes are overwritten per row, so the padding stays zero.
        std::vector<unsigned char> row(stride, 0);
        for (int y = int(h) - 1; y >= 0; --y) { // bottom-up, blue first
            const uchar* src = rgb.constScanLine(y);
            for (uint32_t x = 0; x < w; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
            if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) {
                message = "Write error";
                return false;
            }
        }
        return true;
    });
}

bool SaveBitmapAsPNG(const QImage& image, const std::string& fileName, std::string* error) {
    if (!CheckImage(image, error)) return false;
    const QImage rgb = Rgb888(image);
    return WriteReplacing(fileName, error,
                          [&](FILE* f, std::string& message) { return WritePng(rgb, f, message); });
}

bool SaveBitmapAsJPEG(const QImage& image, const std::string& fileName, std::string* error) {
    if (!CheckImage(image, error)) return false;
    const QImage rgb = Rgb888(image);
    return WriteReplacing(
        fileName, error, [&](FILE* f, std::string& message) { return WriteJpeg(rgb, f, message); });
}

bool SavePicture(PictureFormat format, const QImage& image, const std::string& fileName,
                 std::string* error) {
    switch (format) {
    case PictureFormat::JPEG:
        return SaveBitmapAsJPEG(image, fileName, error);
    case PictureFormat::BMP:
        return SaveBitmapAsBMP(image, fileName, error);
    // Leaves the switch for the shared return below, which also takes values outside the
    // enumeration.
    case PictureFormat::PNG:
        break;
    }
    return SaveBitmapAsPNG(image, fileName, error);
}

PictureFormat PictureFormatFor(const std::string& fileName, int filterIndex) {
    const std::string name = FileNameOnly(fileName);
    const size_t dot = name.rfind('.');
    // The extension keeps its dot, and a name without one gives an empty string and falls to the
    // filter. "plot.PNG" with filter 1 therefore becomes JPEG.
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext == ".bmp") return PictureFormat::BMP;
    if (ext == ".png") return PictureFormat::PNG;
    if (ext == ".jpg") return PictureFormat::JPEG;
    if (filterIndex == 1) return PictureFormat::JPEG;
    if (filterIndex == 2) return PictureFormat::BMP;
    return PictureFormat::PNG;
}

} // namespace core
