// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel {

// m_what holds a std::string copy of the message, so the pointer what() returns stays valid as
// long as the error lives.
BackendError::BackendError(Source source, int status, QString code, QString message, QString details, QString hint)
    : m_source(source)
    , m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_what(m_message.toStdString())
{
}

QString BackendError::toString() const
{
    // Example: status 406, code PGRST116, message M and details D give "status 406 PGRST116: M
    // (D)". An empty code or empty details is left out together with its separator.
    QString text = QStringLiteral("status %1").arg(m_status);
    if (!m_code.isEmpty())
        text += QLatin1Char(' ') + m_code;
    text += QStringLiteral(": ") + m_message;
    if (!m_details.isEmpty())
        text += QStringLiteral(" (") + m_details + QLatin1Char(')');
    return text;
}

namespace {

QString textOf(const QJsonValue &value)
{
    // Strings pass as they are and numbers become whole-number text, so a numeric 400 gives "400".
    // Any other type gives "" and counts as absent.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // Keys are tried in the order given, and the first with non-empty text wins, so {msg: "",
    // message: "x"} gives "x".
    for (const char *key : keys) {
        const QString text = textOf(object.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

}

BackendError BackendError::fromHttpReply(Source source, int httpStatus, const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An empty, non-JSON or non-object body still yields an error with the HTTP status, but with
    // no code.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return BackendError(source, httpStatus, QString(),
                            QStringLiteral("The backend answered with status %1 and no readable error").arg(httpStatus));
    }
    const QJsonObject object = document.object();
    int status = httpStatus;
    // Storage answers HTTP 400 for most refusals and names the real status in its body.
    if (source == Source::Storage) {
        bool ok = false;
        // The named status may be a number or a numeric string. A value outside 400–599 leaves the
        // HTTP status in place.
        const int named = textOf(object.value(QLatin1String("statusCode"))).toInt(&ok);
        if (ok && named >= 400 && named < 600)
            status = named;
    }
    // A numeric "code" is the older auth shape's HTTP status; the text code is then in error_code.
    QString code = object.value(QLatin1String("code")).isString() ? object.value(QLatin1String("code")).toString()
                                                                  : QString();
    // Only a string code is kept. A numeric code falls through to error_code, then to error.
    if (code.isEmpty())
        code = firstText(object, {"error_code", "error"});
    // "error" is the last fallback for both the code and the message, so a body of just {error:
    // "x"} sets both to x. The generic text uses the HTTP status, not the storage-named one.
    QString message = firstText(object, {"msg", "message", "error_description", "error"});
    if (message.isEmpty())
        message = QStringLiteral("The backend answered with status %1").arg(httpStatus);
    return BackendError(source, status, code, message, textOf(object.value(QLatin1String("details"))),
                        textOf(object.value(QLatin1String("hint"))));
}

}
