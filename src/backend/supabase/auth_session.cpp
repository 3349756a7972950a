// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/auth_session.h"

#include "backend/supabase/database/iso8601.h"

namespace vantrel {

std::optional<QString> SupabaseUser::email() const
{
    // A missing key gives an undefined value, and a JSON null is no string, so both give nothing
    // rather than an empty address.
    const QJsonValue value = json.value(QLatin1String("email"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> SupabaseUser::lastSignInAt() const
{
    const QJsonValue value = json.value(QLatin1String("last_sign_in_at"));
    if (!value.isString())
        return std::nullopt;
    // parseIso8601 also gives nothing for a string that is no date-time, so a malformed timestamp
    // reads as absent too.
    return parseIso8601(value.toString());
}

std::optional<AuthSession> AuthSession::fromJson(const QJsonObject &object, qint64 nowSecs)
{
    AuthSession session;
    session.accessToken = object.value(QLatin1String("access_token")).toString();
    session.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    // "bearer" is used only when token_type is absent or not a string.
    session.tokenType = object.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    const QJsonObject user = object.value(QLatin1String("user")).toObject();
    // A token or user id that is absent or not a string reads as empty, so a reply lacking any of
    // the three is refused.
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || user.value(QLatin1String("id")).toString().isEmpty())
        return std::nullopt;
    session.user.json = user;
    const QJsonValue expiresAt = object.value(QLatin1String("expires_at"));
    const QJsonValue expiresIn = object.value(QLatin1String("expires_in"));
    // expires_at is taken as an absolute time. Otherwise expires_in is added to nowSecs, e.g.
    // nowSecs 1000 and expires_in "3600" give 4600. With neither, one hour is assumed.
    if (expiresAt.isDouble())
        session.expiresAt = expiresAt.toInteger();
    else if (expiresIn.isDouble())
        session.expiresAt = nowSecs + expiresIn.toInteger();
    else if (expiresIn.isString())
        session.expiresAt = nowSecs + expiresIn.toString().toLongLong();
    else
        session.expiresAt = nowSecs + 3600;
    return session;
}

QJsonObject AuthSession::toJson() const
{
    // Only the absolute expires_at is written, so fromJson reads the same expiry back whatever
    // nowSecs it is given.
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("user"), user.json},
    };
}

}
