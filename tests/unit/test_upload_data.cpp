// SPDX-License-Identifier: GPL-3.0-or-later
// Naming, type checks, messages and file choosing of uploads, and the in-memory file record.
#include "brisk/internationalization.h"
#include "brisk/upload_data.h"
#include "support/await_task.h"
#include "support/fake_file_chooser.h"
#include "support/fake_message_sink.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

// Declarations only; the definitions follow. Qt Test calls init before each slot.
class TestUploadData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void storagePath_data();
    void storagePath();
    void storagePathsAreDistinct();
    void removeTrailingSlash();
    void validateFileFormat_data();
    void validateFileFormat();
    void uploadMessages();
    void selectMediaAndFiles();
    void uploadedFileEqualityAndText();
};

void TestUploadData::init()
{
    // Message texts such as the invalid-format notice are compared in English, so the locale is
    // reset before every test.
    Localization::instance()->setLocale(BriskLocalizations::createLocale(QStringLiteral("en")));
}

// The expected path is the folder, a slash, at least 16 digits, then the text after the last dot.
// A name with no dot keeps the whole name, so "photo" gives ".photo".
void TestUploadData::storagePath_data()
{
    QTest::addColumn<std::optional<QString>>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("folder with slash, two dots") << std::optional<QString>("img/") << "me.photo.PNG" << R"(^img/\d{16,}\.PNG$)";
    QTest::newRow("no dot: the whole name") << std::optional<QString>("img") << "photo" << R"(^img/\d{16,}\.photo$)";
    // Only one trailing slash is dropped before the separator is added, so "img//" still yields
    // "img//".
    QTest::newRow("only one slash removed") << std::optional<QString>("img//") << "a.png" << R"(^img//\d{16,}\.png$)";
    // With no folder the path starts with a bare slash.
    QTest::newRow("no folder") << std::optional<QString>() << "contacts.csv" << R"(^/\d{16,}\.csv$)";
}

void TestUploadData::storagePath()
{
    QFETCH(std::optional<QString>, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, pattern);
    // The digits are a microsecond clock, so milliseconds are scaled by 1000. For example,
    // 1,700,000,000,000 ms becomes a 16-digit 1,700,000,000,000,000 µs.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QString path = _getStoragePath(folder, fileName);
    QVERIFY2(QRegularExpression(pattern).match(path).hasMatch(), qPrintable(path));
    // The stamp is the last path part, up to its first dot.
    const qint64 micros = path.section(u'/', -1).section(u'.', 0, 0).toLongLong();
    // The stamp must be no earlier than before and within 5 s (5,000,000 µs) after it.
    QVERIFY(micros >= before && micros < before + 5'000'000);
}

void TestUploadData::storagePathsAreDistinct()
{
    // Several files chosen at once must not collide in the bucket.
    QSet<QString> paths;
    // Two hundred calls in a tight loop often land in the same microsecond, yet each call must
    // return a distinct name. Any duplicate would shrink the set below 200.
    for (int i = 0; i < 200; ++i)
        paths.insert(_getStoragePath(QStringLiteral("img"), QStringLiteral("a.png")));
    QCOMPARE(paths.size(), 200);
}

void TestUploadData::removeTrailingSlash()
{
    // Exactly one trailing slash is removed. A name without one is returned unchanged, and an
    // absent folder stays absent.
    QCOMPARE(_removeTrailingSlash(QStringLiteral("a/")), std::optional<QString>("a"));
    QCOMPARE(_removeTrailingSlash(QStringLiteral("a//")), std::optional<QString>("a/"));
    QCOMPARE(_removeTrailingSlash(QStringLiteral("a")), std::optional<QString>("a"));
    QCOMPARE(_removeTrailingSlash(std::nullopt), std::optional<QString>());
}

// Only the extension of the final path part counts. JPG in any case, jpeg, png, gif and mp4 pass;
// webp, txt and names without an extension fail.
void TestUploadData::validateFileFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("JPG upper case") << "/home/u/picture.JPG" << true;
    QTest::newRow("jpeg") << "a.jpeg" << true;
    QTest::newRow("png") << "dir.v2/a.png" << true;
    QTest::newRow("gif") << "a.gif" << true;
    QTest::newRow("mp4") << "clip.mp4" << true;
    QTest::newRow("webp") << "picture.webp" << false;
    QTest::newRow("txt") << "notes.txt" << false;
    QTest::newRow("no dot") << "README" << false;
    // A dot in a folder name does not give the file an extension.
    QTest::newRow("dot only in the folder") << "pics.png/README" << false;
}

void TestUploadData::validateFileFormat()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    // While the fake sink exists it records each snackbar call, in order, in events.
    FakeMessageSink sink;
    QCOMPARE(vantrel::validateFileFormat(path), valid);
    if (valid) {
        QVERIFY(sink.events.isEmpty());
    } else {
        // A rejection first hides any current message, then shows a plain one for 4 s.
        QCOMPARE(sink.events, (QStringList{"hide", "show: Invalid file format"}));
        QCOMPARE(sink.messages.first().durationMs, 4000);
        QCOMPARE(sink.messages.first().kind, SnackKind::Plain);
    }
}

void TestUploadData::uploadMessages()
{
    FakeMessageSink sink;
    // true requests the loading form, which stays up for a day (86,400 s) until a later message
    // replaces it.
    showUploadMessage(QStringLiteral("Uploading file..."), true);
    showUploadMessage(QStringLiteral("Success!"));
    QCOMPARE(sink.events, (QStringList{"hide", "show: Uploading file...", "hide", "show: Success!"}));
    QCOMPARE(sink.messages[0].durationMs, 86400 * 1000);
    QVERIFY(sink.messages[0].showLoading);
    QCOMPARE(sink.messages[1].durationMs, 4000);
    QVERIFY(!sink.messages[1].showLoading);
    // The MIME lookup ignores the case of the extension. An unknown extension yields an empty
    // string.
    QCOMPARE(mimeTypeForFileName(QStringLiteral("x.CSV")), QStringLiteral("text/csv"));
    QCOMPARE(mimeTypeForFileName(QStringLiteral("x.unknownext")), QString());
}

void TestUploadData::selectMediaAndFiles()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("me.photo.png"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes need not be a valid PNG; selection reads the file as it is.
    file.write("\x89PNG-bytes");
    file.close();

    FakeFileChooser chooser;
    // The fake answers requests in turn: the picture, a cancel, the picture again, then a path
    // that does not exist. Once the answers run out, a request counts as cancelled.
    chooser.answers << picture << std::nullopt << picture << dir.filePath(QStringLiteral("missing.png"));

    const auto media = awaitTask(selectMedia());
    QVERIFY(media);
    QCOMPARE(media->size(), 1);
    QVERIFY(media->first().storagePath.startsWith(QLatin1String("img/")));
    QVERIFY(media->first().storagePath.endsWith(QLatin1String(".png")));
    QCOMPARE(media->first().bytes, QByteArray("\x89PNG-bytes"));
    // The dimensions stay empty for these bytes.
    QVERIFY(!media->first().dimensions);

    QVERIFY(!awaitTask(selectMedia())); // cancelled

    const auto files = awaitTask(selectFiles());
    QVERIFY(files);
    // General files have no folder, so their storage path starts with a slash.
    QVERIFY(files->first().storagePath.startsWith(QLatin1Char('/')));
    // The kept name is the time stamp and extension, not the chosen name.
    const BriskUploadedFile uploaded = toUploadedFile(files->first());
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{16,}\.png$)")).match(*uploaded.name).hasMatch());
    QCOMPARE(uploaded.bytes, std::optional<QByteArray>("\x89PNG-bytes"));
    QVERIFY(!uploaded.width && !uploaded.height && !uploaded.blurHash);

    QVERIFY(!awaitTask(selectFiles())); // unreadable file gives nothing
    QVERIFY(!awaitTask(selectFiles())); // no answers left: cancelled
    // Media requests ask for pictures and file requests ask for any file. The last selectFiles
    // still makes a request even though no answers remain.
    QCOMPARE(chooser.requests, (QList<FileChooserKind>{FileChooserKind::Picture, FileChooserKind::Picture,
                                                       FileChooserKind::AnyFile, FileChooserKind::AnyFile,
                                                       FileChooserKind::AnyFile}));
}

// Equality compares byte buffers by identity, not content. A copy shares the buffer and compares
// equal, while a separately built array with the same bytes does not.
void TestUploadData::uploadedFileEqualityAndText()
{
    const QByteArray bytes("abc");
    BriskUploadedFile a{QStringLiteral("a.png"), bytes, std::nullopt, std::nullopt, std::nullopt};
    BriskUploadedFile sameBuffer = a;
    BriskUploadedFile equalContent{QStringLiteral("a.png"), QByteArray("abc"), std::nullopt, std::nullopt, std::nullopt};
    QVERIFY(a == sameBuffer);
    QCOMPARE(qHash(a), qHash(sameBuffer));
    QVERIFY(!(a == equalContent)); // same bytes in another buffer
    sameBuffer.width = 2;
    QVERIFY(!(a == sameBuffer));
    // toString prints the byte count instead of the bytes and null for each missing field, and it
    // ends with a trailing comma.
    QCOMPARE(a.toString(), QStringLiteral("BriskUploadedFile(name: a.png, bytes: 3, height: null, width: null, blurHash: null,)"));
    QCOMPARE(BriskUploadedFile().toString(),
             QStringLiteral("BriskUploadedFile(name: null, bytes: null, height: null, width: null, blurHash: null,)"));
}

QTEST_GUILESS_MAIN(TestUploadData)
#include "test_upload_data.moc"
