// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

/// The id and e-mail address of a user, each optional.
struct AuthUserInfo
{
    std::optional<QString> uid;
    std::optional<QString> email;

    bool operator==(const AuthUserInfo &) const = default;
};

/// The program's view of a user (signed in or not).
class BaseAuthUser
{
public:
    virtual ~BaseAuthUser() = default;
    virtual bool loggedIn() const = 0;
    virtual AuthUserInfo authUserInfo() const = 0;

    std::optional<QString> uid() const { return authUserInfo().uid; }
    std::optional<QString> email() const { return authUserInfo().email; }
};

/// The last user value of the user stream or of a successful sign-in or registration;
/// nullptr until the first.
std::shared_ptr<const BaseAuthUser> currentAuthUser();
void setCurrentAuthUser(std::shared_ptr<const BaseAuthUser> user);

}
