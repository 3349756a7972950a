// SPDX-License-Identifier: GPL-3.0-or-later
// Avatar upload to the storage bucket and the contact import call, against the local stack.
#include "app/configuration.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/api_requests/api_calls.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/storage/storage.h"
#include "backend/supabase/supabase.h"
#include "brisk/upload_data.h"
#include "support/await_task.h"
#include "support/fake_file_chooser.h"
#include "support/test_stack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

// QtTest runs these slots in declaration order, and every test after initTestCase assumes the
// client is still signed in as the user made there; refusedUploads signs out for one data row and
// signs back in before it returns.
class TestStorageAndImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void avatarUploadAndPublicUrl();
    void concurrentUploadsAllOrNothing();
    void refusedUploads_data();
    void refusedUploads();
    void defaultAvatarIsPublic();
    void importOfARealCsv();
    void importRefusals();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Holds the files that writeFile creates; QTemporaryDir removes the directory and its contents
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    const TestStack *m_stack = nullptr;
};

// Returns the absolute path of the new file inside m_dir. A failed open or a short write stops the
// whole run through qFatal, because a missing or partial file would only show up later as a
// confusing import failure.
QString TestStorageAndImport::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestStorageAndImport::initTestCase()
{
    // The configuration is installed, then the client is started, then a user is signed in, so
    // every test starts with one shared signed-in session.
    m_stack = &TestStack::get();
    m_stack->installConfiguration();
    m_stack->initializeSupaFlow();
    m_stack->signedInUser(QStringLiteral("storage"));
}

void TestStorageAndImport::avatarUploadAndPublicUrl()
{
    // VANTREL_SOURCE_DIR must point at the source tree; if it does not, the open below fails the
    // test rather than uploading nothing.
    QFile picture(qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/src/assets/images/vantrel-mark.png"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();

    // The fake chooser answers the picker with this path, so selectMedia yields a one-element list
    // holding the picture.
    FakeFileChooser chooser;
    chooser.answers << picture.fileName();
    const auto chosen = awaitTask(selectMedia());
    QVERIFY(chosen);
    QVERIFY(validateFileFormat(picture.fileName()));

    const QStringList urls = awaitTask(uploadSupabaseStorageFiles(*chosen));
    QCOMPARE(urls.size(), 1);
    // The public URL is the backend URL, then /storage/v1/object/public/avatar/, then the storage
    // path. For a storage path img/p.png that gives
    // <backendUrl>/storage/v1/object/public/avatar/img/p.png.
    QCOMPARE(urls.first(), m_stack->backendUrl + QStringLiteral("/storage/v1/object/public/avatar/") + chosen->first().storagePath);
    QVERIFY(chosen->first().storagePath.startsWith(QLatin1String("img/")));

    // Anyone can fetch it, without credentials.
    const RawReply fetched = rawHttp("GET", QUrl(urls.first()));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, bytes);
    QVERIFY(fetched.headers.value("content-type").startsWith("image/png"));

    // Nothing is overwritten.
    try {
        // This re-uploads the same SelectedFile, and so the same storage path. Storage must refuse
        // it with 409 rather than replace the stored bytes.
        awaitTask(uploadSupabaseStorageFile(chosen->first()));
        QFAIL("the same path was stored twice");
    } catch (const BackendError &error) {
        QCOMPARE(error.source(), BackendError::Source::Storage);
        QCOMPARE(error.status(), 409);
    }
}

void TestStorageAndImport::concurrentUploadsAllOrNothing()
{
    // Two distinct paths under img/ with short byte strings, which are compared only for a round
    // trip.
    const QList<SelectedFile> files{
        {_getStoragePath(QStringLiteral("img"), QStringLiteral("a.gif")), "GIF89a-one", std::nullopt},
        {_getStoragePath(QStringLiteral("img"), QStringLiteral("b.jpg")), "\xff\xd8\xff-two", std::nullopt}};
    const QStringList urls = awaitTask(uploadSupabaseStorageFiles(files));
    QCOMPARE(urls.size(), 2);
    QVERIFY(urls[0].endsWith(files[0].storagePath));
    QVERIFY(urls[1].endsWith(files[1].storagePath));
    QCOMPARE(rawHttp("GET", QUrl(urls[1])).body, files[1].bytes);

    // One of two refused: the whole call fails, though the other one is stored.
    const QList<SelectedFile> mixed{{_getStoragePath(QStringLiteral("img"), QStringLiteral("c.png")), "png-three", std::nullopt},
                                    files[0]};
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(uploadSupabaseStorageFiles(mixed)));
    // The failed batch is not rolled back: c.png was still stored and is publicly readable.
    QCOMPARE(rawHttp("GET", QUrl(avatarPublicUrl(mixed[0].storagePath))).status, 200);
}

// Each row gives a storage path and whether a user is signed in. The first two rows are refused
// for their path while signed in; the last is refused for a valid path with no one signed in.
void TestStorageAndImport::refusedUploads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("not a picture type") << _getStoragePath(QStringLiteral("img"), QStringLiteral("notes.txt")) << true;
    QTest::newRow("outside img/") << _getStoragePath(QStringLiteral("other"), QStringLiteral("a.png")) << true;
    QTest::newRow("nobody signed in") << _getStoragePath(QStringLiteral("img"), QStringLiteral("a.png")) << false;
}

void TestStorageAndImport::refusedUploads()
{
    QFETCH(QString, path);
    QFETCH(bool, signedIn);
    // Starting the client again without a token store leaves no session, so this upload goes out
    // unauthenticated.
    if (!signedIn)
        m_stack->initializeSupaFlow();
    try {
        awaitTask(uploadSupabaseStorageFile(SelectedFile{path, "bytes", std::nullopt}));
        QFAIL("the upload was accepted");
    } catch (const BackendError &error) {
        QCOMPARE(error.source(), BackendError::Source::Storage);
        QVERIFY2(error.status() >= 400 && error.status() < 500, qPrintable(error.toString()));
    }
    // Whatever the reason for the refusal, nothing may be readable at the public URL afterwards.
    QCOMPARE(rawHttp("GET", QUrl(avatarPublicUrl(path))).status == 200, false);
    // The sign-in is restored so that the later slots still run as the storage user.
    if (!signedIn) {
        m_stack->initializeSupaFlow();
        m_stack->signedInUser(QStringLiteral("storage"));
    }
}

void TestStorageAndImport::defaultAvatarIsPublic()
{
    // The default avatar has a fixed path, img/default.png, in the public avatar bucket. It must
    // be reachable without credentials.
    QCOMPARE(defaultAvatarUrl(), m_stack->backendUrl + QStringLiteral("/storage/v1/object/public/avatar/img/default.png"));
    QCOMPARE(rawHttp("GET", QUrl(defaultAvatarUrl())).status, 200);
}

void TestStorageAndImport::importOfARealCsv()
{
    // The CSV has CRLF line endings, a quoted field that contains a comma and an empty trailing
    // field, and the file name has a space. All of these must survive the upload and the parse.
    const QString csv = writeFile(QStringLiteral("my contacts.csv"),
                                  "cid,name,description\r\n123456789,Alice,\"first, with comma\"\r\n987654321,Bob,\r\n");
    FakeFileChooser chooser;
    chooser.answers << csv;
    const auto chosen = awaitTask(selectFiles());
    QVERIFY(chosen);
    const BriskUploadedFile file = toUploadedFile(chosen->first());
    QVERIFY(file.name->endsWith(QLatin1String(".csv")));

    const ApiCallResponse response = awaitTask(ImportContactsApiCallCall::call(file));
    QCOMPARE(response.statusCode, 200);
    QVERIFY(response.succeeded());
    QVERIFY(response.jsonBody);
    QCOMPARE(ImportContactsApiCallCall::type(*response.jsonBody), std::optional<QString>("success"));
    QCOMPARE(ImportContactsApiCallCall::filename(*response.jsonBody), file.name);
    const std::optional<QJsonArray> data = ImportContactsApiCallCall::data(*response.jsonBody);
    QVERIFY(data);
    QCOMPARE(data->size(), 2);
    // cid comes back as a JSON string, so it is compared as text and not as a number.
    QCOMPARE(data->at(0).toObject().value("cid").toString(), QStringLiteral("123456789"));
    QCOMPARE(data->at(0).toObject().value("name").toString(), QStringLiteral("Alice"));
    QCOMPARE(data->at(0).toObject().value("description").toString(), QStringLiteral("first, with comma"));
    QCOMPARE(data->at(1).toObject().value("name").toString(), QStringLiteral("Bob"));
}

void TestStorageAndImport::importRefusals()
{
    // The cid 12x is not numeric. The service still answers with a JSON body, but its type is not
    // "success" and it carries a message; the status is not checked.
    const BriskUploadedFile bad{QStringLiteral("1.csv"), QByteArray("cid,name\n12x,Alice\n"), std::nullopt, std::nullopt, std::nullopt};
    const ApiCallResponse refused = awaitTask(ImportContactsApiCallCall::call(bad));
    QVERIFY(refused.jsonBody);
    QVERIFY(ImportContactsApiCallCall::type(*refused.jsonBody) != std::optional<QString>("success"));
    QVERIFY(ImportContactsApiCallCall::message(*refused.jsonBody));

    // A copy of the stack configuration with a wrong import token is set globally.
    // installConfiguration at the end puts the correct one back for later tests.
    Configuration config = m_stack->configuration();
    config.importServiceToken = QStringLiteral("wrong-token-1");
    setConfiguration(config);
    const BriskUploadedFile good{QStringLiteral("2.csv"), QByteArray("cid,name\n1,A\n"), std::nullopt, std::nullopt, std::nullopt};
    const ApiCallResponse unauthorized = awaitTask(ImportContactsApiCallCall::call(good));
    QCOMPARE(unauthorized.statusCode, 401);
    QVERIFY(!unauthorized.succeeded());
    m_stack->installConfiguration();
}

QTEST_GUILESS_MAIN(TestStorageAndImport)
#include "test_storage_and_import.moc"
