#pragma once
// Picture routines of the station: picture files as Base64 text for the
// upload (optionally shrunk and re-encoded as JPEG), the type of a picture
// from its first bytes, loading and saving BMP, JPEG and PNG pictures, and
// pictures given by a server address shown through a cache under Log/.
// Every routine reports failure by its result; none throws.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

namespace velkToolUnit_image {

// A control that shows one picture (a label, a panel). The station's forms
// adapt their widgets to it; tests record what was shown.
class PictureView {
public:
    virtual ~PictureView() = default;
    virtual void clearPicture() = 0;
    virtual void showPicture(const QImage& picture) = 0;
};

// Quality of every JPEG the station writes.
inline constexpr int JpegQuality = 95;

// base64 is empty when the file does not exist or cannot be read. With shrink
// the picture is first shrunk into maxWidth x maxHeight (see ShrinkImageToJpeg;
// other types go unchanged); with stripCrLf the text is one line.
void ImageFileToBase64(const QString& fileName, bool stripCrLf, bool shrink, int maxWidth, int maxHeight,
                       QString& base64);

// Replaces a BMP, JPEG or PNG picture by a JPEG (quality 95) that fits the
// box, keeping the aspect ratio; a picture that fits keeps its size but is
// re-encoded. A negative maxWidth counts as 300, a negative maxHeight as 400.
// False, with the bytes unchanged, for other types or undecodable data.
bool ShrinkImageToJpeg(QByteArray& stream, int maxWidth, int maxHeight);

// "BMP", "JPEG", "PNG", "GIF", "PCX", "PSD", "RAS", "SGI", "TIFF" by the first
// two bytes; empty for 2 bytes or fewer and for any other pair.
QString SniffImageType(const QByteArray& stream);

// Clears the view, then shows a BMP, JPEG or PNG picture; False for a missing
// view, another type or undecodable data.
bool LoadImageFromStream(PictureView* image, const QByteArray& stream);
bool LoadImageFromFile(PictureView* image, const QString& fileName);

// Writes a BMP, JPEG or PNG picture (checked by decoding it) to the file,
// creating its folder; the file appears whole or not at all.
bool SaveImageStreamToFile(const QString& fileName, const QByteArray& stream);

// HTTP GET of the address into memory; False for a blank or "null" address
// and for any failure. Waits at most DownloadConnectTimeoutMs for the
// connection and DownloadTimeoutMs for the whole transfer, and gives up when
// `cancel` is set. Any thread.
inline constexpr int DownloadConnectTimeoutMs = 5000;
inline constexpr int DownloadTimeoutMs = 30000;
bool DownloadUrlToStream(const QString& url, QByteArray& stream, const std::atomic<bool>* cancel = nullptr);

// The cache file of a picture address below <program>/Log: the address with
// every occurrence of the prefix removed, split into its path segments (empty,
// "." and ".." segments dropped, unsafe characters replaced by "_"), under
// "Image/" when the name does not contain "image". Empty when no segment is
// left or the address or prefix is blank or "null".
QString ImageCacheFile(const QString& url, const QString& urlPrefix);

// The bytes of a server address's picture: from the cache, else downloaded
// (and kept in the cache when they are a picture). False when the address
// names no cache file or nothing came. Any thread.
bool PictureFromUrl(const QString& url, const QString& urlPrefix, QByteArray& stream,
                    const std::atomic<bool>* cancel = nullptr);

// Shows the picture of a server address, downloading it once into the cache.
bool ShowImageFromUrl(PictureView* image, const QString& url, const QString& urlPrefix);

} // namespace velkToolUnit_image
