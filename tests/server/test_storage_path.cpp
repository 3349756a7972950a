// SPDX-License-Identifier: GPL-3.0-or-later
// Object paths: nothing that could leave the bucket's folder gets through.
#include "auth/redirect.h"
#include "storage/storage_path.h"
#include "storage/storage_service.h"

#include <QtTest>

using namespace vantrel::server;

class TestStoragePath : public QObject {
    Q_OBJECT

private slots:
    void paths_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("name");

        QTest::newRow("plain") << "avatar/img/1712.png" << true << "avatar" << "img/1712.png";
        QTest::newRow("encoded space and parens") << "avatar/img/my%20pic%20(1).png" << true << "avatar" << "img/my pic (1).png";
        QTest::newRow("plus stays a plus") << "avatar/a+b.png" << true << "avatar" << "a+b.png";
        QTest::newRow("dot dot") << "avatar/img/../../etc/passwd" << false << "" << "";
        QTest::newRow("encoded dot dot") << "avatar/img/%2e%2e/x" << false << "" << "";
        QTest::newRow("single dot") << "avatar/./x" << false << "" << "";
        QTest::newRow("encoded slash") << "avatar/img%2F..%2Fx" << false << "" << "";
        QTest::newRow("encoded backslash") << "avatar/img%5c..%5cx" << false << "" << "";
        QTest::newRow("backslash") << "avatar/img\\x" << false << "" << "";
        QTest::newRow("absolute") << "avatar//etc/passwd" << false << "" << "";
        QTest::newRow("trailing slash") << "avatar/img/" << false << "" << "";
        QTest::newRow("NUL") << "avatar/x%00.png" << false << "" << "";
        QTest::newRow("double encoding") << "avatar/%252e%252e/x" << false << "" << "";
        QTest::newRow("broken escape") << "avatar/x%zz" << false << "" << "";
        QTest::newRow("bucket dot dot") << "../avatar/x" << false << "" << "";
        QTest::newRow("no name") << "avatar" << false << "" << "";
        QTest::newRow("control character") << "avatar/a%0Ab" << false << "" << "";
        QTest::newRow("too long") << "avatar/" + QString(1025, 'a') << false << "" << "";
    }

    void paths()
    {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        const auto path = storage::parseObjectPath(raw.toStdString());
        QCOMPARE(path.has_value(), accepted);
        if (accepted) {
            QTEST(QString::fromStdString(path->bucket), "bucket");
            QTEST(QString::fromStdString(path->name), "name");
        }
    }

    void mimeTypes()
    {
        QVERIFY(storage::mimeAllowed("image/png", ""));
        QVERIFY(storage::mimeAllowed("image/png", "[\"image/png\",\"image/jpeg\"]"));
        QVERIFY(storage::mimeAllowed("IMAGE/GIF; x=y", "[\"image/" "*\"]"));
        QVERIFY(!storage::mimeAllowed("text/html", "[\"image/" "*\"]"));
        QVERIFY(!storage::mimeAllowed("imagex/png", "[\"image/" "*\"]"));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        const QString site = "http://127.0.0.1:5000/";
        QTest::newRow("none") << "" << site;
        QTest::newRow("program scheme") << "vantrel://password/reset" << "vantrel://password/reset";
        QTest::newRow("same origin") << "http://127.0.0.1:5000/done" << "http://127.0.0.1:5000/done";
        QTest::newRow("other port") << "http://127.0.0.1:5001/" << site;
        QTest::newRow("other host") << "https://evil.example/" << site;
        QTest::newRow("userinfo trick") << "http://127.0.0.1:5000@evil.example/" << site;
        QTest::newRow("listed prefix") << "https://app.example/welcome?x=1" << "https://app.example/welcome?x=1";
        QTest::newRow("prefix of a longer host") << "https://app.example.evil/" << site;
        QTest::newRow("javascript") << "javascript:alert(1)" << site;
        QTest::newRow("newline") << "vantrel://a\r\nSet-Cookie: x" << site;
    }

    void redirects()
    {
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        const auto got = auth::allowedRedirect(requested.toStdString(), "http://127.0.0.1:5000/", {"https://app.example/welcome"});
        QCOMPARE(QString::fromStdString(got), expected);
    }
};

QTEST_GUILESS_MAIN(TestStoragePath)
#include "test_storage_path.moc"
