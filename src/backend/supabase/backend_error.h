// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

namespace vantrel {

/**
 * A failed backend request: the service refused it, its answer was unusable, or no answer came.
 * Thrown by every request of the table layer, authentication and storage; never retried.
 * The texts are the service's own (or ours for transport failures) and never hold a token, key
 * or password.
 */
class BackendError : public std::exception
{
public:
    /// Which service answered (or should have).
    enum class Source {
        Network, ///< no usable HTTP answer: unreachable, time-out, connection dropped
        Rest,    ///< /rest/v1
        Auth,    ///< /auth/v1
        Storage, ///< /storage/v1
        Client,  ///< refused before sending (e.g. nobody is signed in)
    };

    BackendError(Source source, int status, QString code, QString message, QString details = {}, QString hint = {});

    Source source() const { return m_source; }
    /// The HTTP status (for storage, the status its JSON names); 0 when no HTTP answer came.
    int status() const { return m_status; }
    /// The service's error code ("PGRST116", "23505", "invalid_credentials", ...), or "".
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }

    /// The authentication service answered with an error (as opposed to a network failure).
    bool isAuthError() const { return m_source == Source::Auth && m_status > 0; }

    /// One line for the log: "status 406 PGRST116: Cannot coerce ... (details)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    /**
     * The error of an HTTP answer with an error status, decoded from its JSON body in any of the
     * services' shapes ({code,message,details,hint}, {error_code,msg}, {error,error_description},
     * storage's {statusCode,error,message}). A body that is not JSON gives a generic message.
     */
    static BackendError fromHttpReply(Source source, int httpStatus, const QByteArray &body);

private:
    Source m_source;
    int m_status;
    QString m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
    std::string m_what;
};

}
