#pragma once
// Pictures of the program's pages and screens written as files: BMP written directly, PNG
// through libpng, JPEG through libjpeg with its default settings. Each writer writes a
// temporary file beside the target and renames it over the target, so a failure never leaves
// half a picture; it returns False with a message in the class library's words on failure.

#include <string>

class QImage;

namespace core {

enum class PictureFormat { JPEG = 1, BMP = 2, PNG = 3 };

bool SaveBitmapAsBMP(const QImage& image, const std::string& fileName, std::string* error);
bool SaveBitmapAsPNG(const QImage& image, const std::string& fileName, std::string* error);
bool SaveBitmapAsJPEG(const QImage& image, const std::string& fileName, std::string* error);
bool SavePicture(PictureFormat format, const QImage& image, const std::string& fileName,
                 std::string* error);

// The format a chosen file name is saved in: ".bmp", ".png" and ".jpg" (compared exactly, so
// ".PNG" is not one of them) by the name's extension, any other name by the filter chosen in
// the save dialog (1 JPEG, 2 BMP, 3 PNG; others PNG).
PictureFormat PictureFormatFor(const std::string& fileName, int filterIndex);

} // namespace core
