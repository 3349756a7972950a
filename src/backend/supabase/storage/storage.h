// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/upload_data.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vantrel {

/// The storage bucket of all uploads (contact avatars).
inline constexpr char kAvatarBucket[] = "avatar";

/// backendUrl + "/storage/v1/object/public/avatar/" + @p storagePath.
QString avatarPublicUrl(const QString &storagePath);

/// The default contact avatar's public URL (object "img/default.png").
QString defaultAvatarUrl();

/**
 * Stores the file's bytes as a new object at its storagePath in the bucket "avatar" (as the
 * signed-in user, never overwriting) and gives the object's public URL. Throws BackendError when
 * the storage refuses it or cannot be reached; nothing is retried.
 */
QCoro::Task<QString> uploadSupabaseStorageFile(SelectedFile file);

/// Uploads all files at once and gives their public URLs in the files' order. When any upload
/// fails, the call fails (after all have ended) with the first failure.
QCoro::Task<QStringList> uploadSupabaseStorageFiles(QList<SelectedFile> files);

}
