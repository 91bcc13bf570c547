#include "src/core/utils/image_compression.h"
#include "src/core/utils/pasted_image.h"

#include "support/coro_wait.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tl;

namespace {

// A photo-like picture: smooth areas with fine detail, which JPEG stores far smaller than PNG.
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) & 0x3F) + 96);
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format, int quality = -1,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setTransformation(transformation);
    if (!writer.write(image))
        qFatal("encoding failed");
    return bytes;
}

QSize decodedSize(const QByteArray& bytes)
{
    return QImage::fromData(bytes).size();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    file.write(bytes);
    return path;
}

void setClipboard(QMimeData* mime)
{
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

class TestImages : public QObject {
    Q_OBJECT

private slots:
    void imageTypeFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "png"
                             << "image/png" << true;
        QTest::newRow("png of seven bytes") << QByteArray("\x89PNG\r\n\x1a", 7) << "png"
                                            << "image/png" << false;
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF", 3) << "jpg"
                              << "image/jpeg" << true;
        QTest::newRow("gif") << QByteArray("GIF89a") << "gif"
                             << "image/gif" << true;
        QTest::newRow("gif too short") << QByteArray("GIF89") << "png"
                                       << "image/png" << false;
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBP", 12) << "webp"
                              << "image/webp" << true;
        QTest::newRow("riff without webp") << QByteArray("RIFF\0\0\0\0WAVE", 12) << "png"
                                           << "image/png" << false;
        QTest::newRow("bmp") << QByteArray("BM") << "bmp"
                             << "image/bmp" << true;
        QTest::newRow("text") << QByteArray("hello") << "png"
                              << "image/png" << false;
        QTest::newRow("empty") << QByteArray() << "png"
                               << "image/png" << false;
    }
    void imageTypeFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        QFETCH(bool, recognised);
        QCOMPARE(tl::imageTypeFromBytes(bytes), (ImageType {extension, mime}));
        QCOMPARE(tl::recognisedImageType(bytes).has_value(), recognised);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png") << "png" << true << "image/png";
        QTest::newRow("jpg") << "jpg" << true << "image/jpeg";
        QTest::newRow("jfif") << "jfif" << true << "image/jpeg";
        QTest::newRow("jpe") << "jpe" << true << "image/jpeg";
        QTest::newRow("gif") << "gif" << true << "image/gif";
        QTest::newRow("webp") << "webp" << true << "image/webp";
        QTest::newRow("wbmp") << "wbmp" << true << "image/vnd.wap.wbmp";
        QTest::newRow("heic") << "heic" << true << "image/png";
        QTest::newRow("tif") << "tif" << true << "image/png";
        QTest::newRow("avif") << "avif" << true << "image/png";
        QTest::newRow("pdf") << "pdf" << false << "image/png";
    }
    void extensions()
    {
        QFETCH(QString, extension);
        QFETCH(bool, accepted);
        QFETCH(QString, mime);
        QCOMPARE(tl::isPastableImageExtension(extension), accepted);
        QCOMPARE(tl::mimeTypeForImageExtension(extension), mime);
    }

    void jpegFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png") << "photo.png"
                             << "photo.jpg";
        QTest::newRow("no dot") << "photo"
                                << "photo.jpg";
        QTest::newRow("only a leading dot") << ".hidden"
                                            << ".hidden.jpg";
        QTest::newRow("last dot") << "a.b.c"
                                  << "a.b.jpg";
    }
    void jpegFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tl::jpegFileName(name), expected);
    }

    void compressesLargePhotos_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(1920, 1440);
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(1440, 1920);
    }
    void compressesLargePhotos()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        const QByteArray png = encode(photo(size.width(), size.height()), "png", 100);
        const CompressedImage result = tl::test::wait(tl::compressChatImage(png, "photo.png", "image/png"));
        QCOMPARE(result.mimeType, QString("image/jpeg"));
        QCOMPARE(result.fileName, QString("photo.jpg"));
        QVERIFY(result.bytes.size() < png.size());
        QCOMPARE(decodedSize(result.bytes), expected);
    }

    void keepsWhatItCannotImprove_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        const QByteArray png = encode(photo(2400, 1800), "png", 100);
        QTest::newRow("GIF name in capitals") << png << "ANIM.GIF"
                                              << "image/png";
        QTest::newRow("gif type") << png << "anim.png"
                                  << "IMAGE/GIF";
        QTest::newRow("small jpeg") << encode(photo(200, 150), "jpeg", 30) << "a.jpg"
                                    << "image/jpeg";
        QTest::newRow("not an image") << QByteArray("không phải ảnh") << "note.png"
                                      << "image/png";
        QTest::newRow("empty") << QByteArray() << "x.png"
                               << "image/png";
    }
    void keepsWhatItCannotImprove()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        const CompressedImage result = tl::test::wait(tl::compressChatImage(bytes, name, mime));
        QCOMPARE(result, (CompressedImage {bytes, mime, name}));
    }

    void appliesOrientation()
    {
        const QByteArray rotated = encode(photo(3000, 2000), "jpeg", 95, QImageIOHandler::TransformationRotate90);
        const auto jpeg = tl::encodeCompressedJpeg({rotated, 1920, 85});
        QVERIFY(jpeg.has_value());
        QCOMPARE(decodedSize(*jpeg), QSize(1280, 1920));
    }

    void transparencyBecomesWhite()
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const auto jpeg = tl::encodeCompressedJpeg({encode(image, "png"), 1920, 85});
        QVERIFY(jpeg.has_value());
        const QColor pixel = QImage::fromData(*jpeg).pixelColor(32, 32);
        QVERIFY2(pixel.red() > 245 && pixel.green() > 245 && pixel.blue() > 245, qPrintable(pixel.name()));
    }

    void readsCopiedImageFiles()
    {
        QTemporaryDir dir;
        const QByteArray png = encode(photo(8, 8), "png");
        auto* mime = new QMimeData;
        mime->setUrls({
            QUrl::fromLocalFile(writeFile(dir, "a.PNG", png)),
            QUrl::fromLocalFile(writeFile(dir, "notes.txt", "text")),
            QUrl::fromLocalFile(writeFile(dir, "empty.jpg", {})),
            QUrl::fromLocalFile(dir.filePath("missing.png")),
            QUrl::fromLocalFile(writeFile(dir, "b.heic", "heic-bytes")),
        });
        mime->setImageData(photo(4, 4));
        setClipboard(mime);
        const QList<PastedImage> images = tl::test::wait(tl::readClipboardImages());
        QCOMPARE(images, (QList<PastedImage> {{png, "png", "image/png"}, {"heic-bytes", "heic", "image/png"}}));
    }

    void readsTheBitmapWhenNoFileIsAnImage()
    {
        QTemporaryDir dir;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(writeFile(dir, "notes.txt", "text"))});
        mime->setImageData(photo(5, 3));
        setClipboard(mime);
        const QList<PastedImage> images = tl::test::wait(tl::readClipboardImages());
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].extension, QString("png"));
        QCOMPARE(images[0].mimeType, QString("image/png"));
        QCOMPARE(decodedSize(images[0].bytes), QSize(5, 3));
    }

    void rawClipboardFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension"); // empty: nothing read
        QTest::newRow("gif bytes") << "image/gif" << QByteArray("GIF89a....") << "gif";
        QTest::newRow("jpeg bytes") << "image/jpeg" << encode(photo(4, 4), "jpeg") << "jpg";
        QTest::newRow("seven png bytes") << "image/png" << QByteArray("\x89PNG\r\n\x1a", 7) << "";
        QTest::newRow("riff without webp") << "image/webp" << QByteArray("RIFF\0\0\0\0WAVE", 12) << "";
    }
    void rawClipboardFormats()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        auto* mime = new QMimeData;
        mime->setData(format, bytes);
        setClipboard(mime);
        const QList<PastedImage> images = tl::test::wait(tl::readClipboardImages());
        if (extension.isEmpty()) {
            QVERIFY(images.isEmpty());
        } else {
            QCOMPARE(images.size(), 1);
            QCOMPARE(images[0].bytes, bytes);
            QCOMPARE(images[0].extension, extension);
        }
    }

    void emptyClipboard()
    {
        auto* mime = new QMimeData;
        mime->setText("chỉ có chữ");
        setClipboard(mime);
        QVERIFY(tl::test::wait(tl::readClipboardImages()).isEmpty());
        QGuiApplication::clipboard()->clear();
        QVERIFY(tl::test::wait(tl::readClipboardImages()).isEmpty());
    }
};

QTEST_MAIN(TestImages)
#include "test_images.moc"
