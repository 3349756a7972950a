// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/storage/storage.h"

#include "backend/supabase/supabase.h"

#include <QMimeDatabase>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

// Splits on '/', dropping empty segments, and encodes each segment alone so the slashes stay
// separators; e.g. "/a//b.png" becomes the segments "a" and "b.png" before encoding.
QString encodedObjectPath(const QString &storagePath)
{
    QStringList segments = storagePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString &segment : segments)
        segment = percentEncoded(segment);
    return segments.join(QLatin1Char('/'));
}

// Judges the type by the file name's extension only, never the bytes; an unknown extension gives
// application/octet-stream.
QByteArray contentTypeOf(const QString &storagePath)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(storagePath, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
}

// POST to /storage/v1/object/avatar/<path>; x-upsert false makes the storage refuse an existing
// object instead of overwriting it, and Cache-Control allows caching for an hour.
HttpRequest uploadRequest(const SelectedFile &file)
{
    HttpRequest request;
    request.method = "POST";
    request.path = "/storage/v1/object/"_L1 + QLatin1String(kAvatarBucket) + u'/' + encodedObjectPath(file.storagePath);
    request.setHeader("Content-Type", contentTypeOf(file.storagePath));
    request.setHeader("Cache-Control", "max-age=3600");
    request.setHeader("x-upsert", "false");
    request.body = file.bytes;
    return request;
}

}

// The path is appended as given, without the per-segment encoding the upload request applies.
QString avatarPublicUrl(const QString &storagePath)
{
    return SupaFlow::client().backendUrl() + "/storage/v1/object/public/"_L1 + QLatin1String(kAvatarBucket) + u'/'
           + storagePath;
}

QString defaultAvatarUrl()
{
    return avatarPublicUrl(u"img/default.png"_s);
}

// The URL is computed before the upload but given only after it succeeds; a failure leaves the
// coroutine through the co_await.
QCoro::Task<QString> uploadSupabaseStorageFile(SelectedFile file)
{
    const QString publicUrl = avatarPublicUrl(file.storagePath);
    co_await SupaFlow::client().sendAsUser(uploadRequest(file), BackendError::Source::Storage);
    co_return publicUrl;
}

QCoro::Task<QStringList> uploadSupabaseStorageFiles(QList<SelectedFile> files)
{
    // Calling uploadSupabaseStorageFile starts each upload, so all run at once before any is
    // awaited; awaiting them in list order keeps urls in the files' order.
    std::vector<QCoro::Task<QString>> uploads;
    uploads.reserve(files.size());
    for (const SelectedFile &file : files)
        uploads.push_back(uploadSupabaseStorageFile(file));

    QStringList urls;
    std::exception_ptr firstFailure;
    // Every task is awaited even after a failure, so all uploads have ended before the first
    // caught exception is rethrown and the collected urls are dropped.
    for (QCoro::Task<QString> &upload : uploads) {
        try {
            urls << co_await upload;
        } catch (...) {
            // Only the first failure is kept; later ones are dropped.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    co_return urls;
}

}
