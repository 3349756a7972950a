// SPDX-License-Identifier: GPL-3.0-or-later
// The validators of the sign-in, registration and password pages, as tables.
#include "brisk/internationalization.h"
#include "pages/create_account_page/create_account_page_model.h"
#include "pages/login_page/email_pattern.h"
#include "pages/login_page/login_page_model.h"
#include "pages/reset_password_form_page/reset_password_form_page_model.h"
#include "pages/reset_password_page/reset_password_page_model.h"

#include <QTest>

using namespace vantrel;

class TestAuthValidators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so every message compared below is the English text.
    void initTestCase()
    {
        Localization::instance()->setLocale(BriskLocalizations::createLocale(QStringLiteral("en")));
    }

    void emailPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << "jan.kowalski@example.com" << true;
        QTest::newRow("plus and digits") << "a+b-9@mail.example.pl" << true;
        QTest::newRow("quoted local part") << "\"john..doe\"@example.com" << true;
        // A quoted local part may hold consecutive dots but not a space.
        QTest::newRow("space in quotes") << "\"john doe\"@example.com" << false;
        QTest::newRow("address literal") << "x@[192.168.0.1]" << true;
        QTest::newRow("single-label domain") << "user@localhost" << false;
        QTest::newRow("no at sign") << "user.example.com" << false;
        QTest::newRow("two dots") << "user..name@example.com" << false;
        QTest::newRow("trailing line break") << "user@example.com\n" << false;
        QTest::newRow("space inside") << "us er@example.com" << false;
        QTest::newRow("domain ends with hyphen") << "user@example-.com" << false;
        // Each part of an address literal must fit 0 to 255, so 256 fails.
        QTest::newRow("literal out of range") << "x@[256.1.1.1]" << false;
    }

    void emailPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(matchesEmailPattern(text), matches);
    }

    // The key picks the validator function; an expected message of "" means the text is accepted.
    void validators_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("login e-mail empty") << "login.email" << "" << "Enter e-mail address";
        // Login rejects "a@b" with its own wording, while registration and reset use "Invalid
        // e-mail address".
        QTest::newRow("login e-mail invalid") << "login.email" << "a@b" << "Incorrect email address";
        QTest::newRow("login e-mail ok") << "login.email" << "a@b.pl" << "";
        QTest::newRow("login password empty") << "login.password" << "" << "Field is required";
        // Login only checks that a password is present; registration requires at least 6
        // characters, so 5 fails and 6 passes.
        QTest::newRow("login password short is fine") << "login.password" << "1" << "";
        QTest::newRow("register e-mail empty") << "register.email" << "" << "Field is required";
        QTest::newRow("register e-mail invalid") << "register.email" << "a@b" << "Invalid e-mail address";
        QTest::newRow("register password empty") << "register.password" << "" << "Field is required";
        QTest::newRow("register password 5") << "register.password" << "12345" << "Minimum password length is 6 characters";
        QTest::newRow("register password 6") << "register.password" << "123456" << "";
        QTest::newRow("reset e-mail empty") << "reset.email" << "" << "Field is required";
        QTest::newRow("reset e-mail invalid") << "reset.email" << "nobody" << "Invalid e-mail address";
        QTest::newRow("reset e-mail ok") << "reset.email" << "a@b.pl" << "";
        QTest::newRow("new password empty") << "form.password" << "" << "Field is required";
        // The new-password form reports a 5-character password with the same "Field is required"
        // message as an empty one.
        QTest::newRow("new password 5") << "form.password" << "12345" << "Field is required";
        QTest::newRow("new password 6") << "form.password" << "123456" << "";
        QTest::newRow("repeated password 5") << "form.confirm" << "abcde" << "Field is required";
    }

    void validators()
    {
        QFETCH(QString, validator);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Plain function pointers, so each validator is callable without a page instance; value()
        // on a missing key gives a null pointer, so every row's key must be listed here.
        const QHash<QString, QString (*)(const QString &)> validators{
            {QStringLiteral("login.email"), &LoginPageModel::emailValidator},
            {QStringLiteral("login.password"), &LoginPageModel::passwordValidator},
            {QStringLiteral("register.email"), &CreateAccountPageModel::emailValidator},
            {QStringLiteral("register.password"), &CreateAccountPageModel::passwordValidator},
            {QStringLiteral("reset.email"), &ResetPasswordPageModel::_emailTextControllerValidator},
            {QStringLiteral("form.password"), &ResetPasswordFormPageModel::_passwordTextControllerValidator},
            {QStringLiteral("form.confirm"), &ResetPasswordFormPageModel::_passwordConfirmTextControllerValidator},
        };
        QCOMPARE(validators.value(validator)(text), message);
    }

    // The page model revalidates on each setEmail: an error exists before any typing, and after a
    // locale change the next check uses the new language.
    void continuousValidationFollowsTheText()
    {
        ResetPasswordPageModel page;
        QCOMPARE(page.emailError(), QStringLiteral("Field is required")); // before anything is typed
        page.setEmail(QStringLiteral("a@b.pl"));
        QCOMPARE(page.emailError(), QString());
        Localization::instance()->setLocale(BriskLocalizations::createLocale(QStringLiteral("pl")));
        page.setEmail(QStringLiteral("a@b"));
        QCOMPARE(page.emailError(), QStringLiteral("Błędny adres e-mail"));
        // Restores English so the global locale matches what initTestCase set.
        Localization::instance()->setLocale(BriskLocalizations::createLocale(QStringLiteral("en")));
    }
};

QTEST_GUILESS_MAIN(TestAuthValidators)
#include "test_auth_validators.moc"
