// SPDX-License-Identifier: GPL-3.0-or-later
// Token checks: only HS256 with the project secret, time limits with 30 s of skew, known roles.
#include "core/jwt.h"

#include <QtTest>

using namespace vantrel::server;
using nlohmann::json;

namespace {
// Every codec that is meant to accept the test tokens is built from this secret; the second secret
// used below has the same length, so only the key differs.
const std::string kSecret = "a-test-secret-that-is-long-enough-0123456789";
// A fixed clock passed to verify, so the time checks give the same result on every run.
constexpr std::int64_t kNow = 1'700'000'000;

// Builds a token without signing it, so the header can carry any alg. The default empty signature
// leaves a trailing dot, giving three parts.
std::string unsignedToken(const json &header, const json &claims, const std::string &signature = {})
{
    return base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump()) + "." + signature;
}
}

class TestJwt : public QObject {
    Q_OBJECT

private slots:
    void signedTokensPass()
    {
        JwtCodec codec(kSecret);
        const auto check = codec.verify(codec.sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}}), kNow);
        QVERIFY(check.ok());
        QCOMPARE(check.role, std::string("authenticated"));
        QCOMPARE(check.claims["sub"], json("u1"));
        // A token with no role claim is given the role "anon".
        QCOMPARE(codec.verify(codec.sign({{"iss", "supabase"}}), kNow).role, std::string("anon"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("failure");

        JwtCodec codec(kSecret);
        JwtCodec other("another-secret-of-the-same-length-0123456789");
        const json claims = {{"role", "authenticated"}, {"exp", kNow + 60}};
        auto q = [](const std::string &s) { return QString::fromStdString(s); };

        // The token expired 31 s before kNow, one second beyond the 30 s skew; skewIsAllowed shows
        // that 29 s still passes.
        QTest::newRow("expired beyond skew") << q(codec.sign({{"role", "anon"}, {"exp", kNow - 31}})) << int(JwtFailure::Expired);
        QTest::newRow("not before in the future") << q(codec.sign({{"role", "anon"}, {"nbf", kNow + 31}})) << int(JwtFailure::NotYetValid);
        // A non-numeric exp is refused as Malformed rather than skipped.
        QTest::newRow("exp is text") << q(codec.sign({{"role", "anon"}, {"exp", "soon"}})) << int(JwtFailure::Malformed);
        QTest::newRow("wrong key") << q(other.sign(claims)) << int(JwtFailure::Signature);
        QTest::newRow("alg none") << q(unsignedToken({{"alg", "none"}, {"typ", "JWT"}}, claims)) << int(JwtFailure::Algorithm);
        // The alg check is case-sensitive, so "None" is refused even when a signature part is
        // present.
        QTest::newRow("alg None") << q(unsignedToken({{"alg", "None"}}, claims, "abcd")) << int(JwtFailure::Algorithm);
        QTest::newRow("alg HS512") << q(unsignedToken({{"alg", "HS512"}}, claims, "abc")) << int(JwtFailure::Algorithm);
        QTest::newRow("no alg") << q(unsignedToken({{"typ", "JWT"}}, claims, "abc")) << int(JwtFailure::Algorithm);
        // Roles outside the known set are refused, and so is a role that is not a string.
        QTest::newRow("unknown role") << q(codec.sign({{"role", "postgres"}, {"exp", kNow + 60}})) << int(JwtFailure::UnknownRole);
        QTest::newRow("role not a text") << q(codec.sign({{"role", 1}})) << int(JwtFailure::UnknownRole);
        QTest::newRow("two parts") << "abc.def" << int(JwtFailure::Malformed);
        QTest::newRow("four parts") << "a.b.c.d" << int(JwtFailure::Malformed);
        QTest::newRow("not base64") << "a*b.c.d" << int(JwtFailure::Malformed);
        QTest::newRow("empty") << "" << int(JwtFailure::Malformed);

        // A good signature over a payload changed afterwards.
        std::string token = codec.sign(claims);
        // This finds the two dots and replaces exactly the payload between them. The header and
        // the original signature are left in place, so only the signature check can catch the
        // change.
        const auto first = token.find('.'), second = token.find('.', first + 1);
        token.replace(first + 1, second - first - 1, base64UrlEncode(json{{"role", "service_role"}}.dump()));
        QTest::newRow("payload swapped") << q(token) << int(JwtFailure::Signature);
    }

    void refusals()
    {
        QFETCH(QString, token);
        QFETCH(int, failure);
        const auto check = JwtCodec(kSecret).verify(token.toStdString(), kNow);
        QCOMPARE(int(check.failure), failure);
        QVERIFY(!check.ok());
        // The message must not echo the first 20 characters of the token. The empty token is
        // exempt because find("") always succeeds.
        QVERIFY(check.message.find(token.toStdString().substr(0, 20)) == std::string::npos || token.isEmpty());
    }

    void rememberedTokensAreCheckedAgain()
    {
        JwtCodec codec(kSecret);
        // verifyCached takes no time argument, so these tokens are built around the real clock
        // rather than kNow.
        const auto now = JwtCodec::now();
        const std::string good = codec.sign({{"role", "authenticated"}, {"exp", now + 600}});
        QVERIFY(codec.verifyCached(good)->ok());
        // Repeated lookups of the same token return results that compare equal.
        QCOMPARE(codec.verifyCached(good), codec.verifyCached(good));
        QCOMPARE(codec.verifyCached(good)->claimsText, codec.verify(good).claims.dump());
        const std::string expired = codec.sign({{"role", "authenticated"}, {"exp", now - 600}});
        // An expired token reports Expired on the first call and again on the repeat call.
        QCOMPARE(codec.verifyCached(expired)->failure, JwtFailure::Expired);
        QCOMPARE(codec.verifyCached(expired)->failure, JwtFailure::Expired);
        // A codec with another secret reports Signature for a token that the first codec accepted.
        QCOMPARE(JwtCodec("another-secret-of-the-same-length-0123456789").verifyCached(good)->failure, JwtFailure::Signature);
    }

    void skewIsAllowed()
    {
        JwtCodec codec(kSecret);
        QVERIFY(codec.verify(codec.sign({{"exp", kNow - 29}}), kNow).ok());
        QVERIFY(codec.verify(codec.sign({{"iat", kNow + 29}}), kNow).ok());
    }
};

QTEST_GUILESS_MAIN(TestJwt)
#include "test_jwt.moc"
