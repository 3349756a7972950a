// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QString>

namespace vantrel {

/// Requests of the backend client, the storage upload and the import service.
Q_DECLARE_LOGGING_CATEGORY(lcBackend)

/// The request's headers for the log, with the values of apikey and Authorization replaced.
QString redactedHeaders(const QNetworkRequest &request);

/// The URL for the log: scheme, host, port, path and query, never user info or fragment
/// (a fragment may carry tokens).
QString loggableUrl(const QUrl &url);

}
