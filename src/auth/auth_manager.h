// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

class VantrelSupabaseUser;

/// Account operations that need no password sign-in.
class AuthManager
{
public:
    virtual ~AuthManager() = default;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> resetPassword(QString email) = 0;
};

/// Sign-in and registration with an e-mail address and a password.
class EmailSignInManager
{
public:
    virtual ~EmailSignInManager() = default;
    virtual QCoro::Task<std::optional<VantrelSupabaseUser>> signInWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<std::optional<VantrelSupabaseUser>> createAccountWithEmail(QString email, QString password) = 0;
};

}
