// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/backend_log.h"

#include <QUrl>

namespace vantrel {

// Messages of info level and above are on by default; debug messages of this category need the
// logging rules to enable them.
Q_LOGGING_CATEGORY(lcBackend, "vantrel.backend", QtInfoMsg)

QString redactedHeaders(const QNetworkRequest &request)
{
    QStringList parts;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        // Names are compared lower-cased, so "Authorization" and "AUTHORIZATION" are both
        // redacted.
        const QByteArray lower = name.toLower();
        const bool secret = lower == "apikey" || lower == "authorization";
        parts << QString::fromLatin1(name) + QStringLiteral(": ")
                     + (secret ? QStringLiteral("[redacted]") : QString::fromLatin1(request.rawHeader(name)));
    }
    return parts.join(QStringLiteral(", "));
}

QString loggableUrl(const QUrl &url)
{
    // The query is kept, in fully percent-encoded form.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

}
