// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/uploaded_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vantrel {

/// A file the user chose, read into memory, with the object path it is stored under.
struct SelectedFile
{
    /// Folder, "/", microseconds since 1970, ".", extension (see _getStoragePath).
    QString storagePath;
    QByteArray bytes;
    /// Picture size (width, height); never computed here, always absent.
    std::optional<QSizeF> dimensions;
};

/// Opens the picture chooser for one picture; gives it read completely and named
/// _getStoragePath("img", its name), or nothing when the user cancelled.
QCoro::Task<std::optional<QList<SelectedFile>>> selectMedia();

/// Opens the file chooser for one file of any type; gives it read completely and named
/// _getStoragePath(nothing, its name) (only the last path segment is used), or nothing.
QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles();

/**
 * _removeTrailingSlash(folder) + "/" + microseconds since 1970 UTC + "." + the part of
 * @p fileName after its last "." (the whole name when it has none). No folder gives "" before the
 * slash.
 */
QString _getStoragePath(const std::optional<QString> &folder, const QString &fileName);

/// The text without its last character when that is "/" (only one); nothing gives nothing.
std::optional<QString> _removeTrailingSlash(const std::optional<QString> &text);

/**
 * True when the MIME type of @p path, looked up by its lower-cased extension, is image/png,
 * image/jpeg, video/mp4 or image/gif. Otherwise hides the current snack message, shows
 * "Invalid file format" (4 s) and gives false.
 */
bool validateFileFormat(const QString &path);

/// The MIME type name for a file name's extension ("text/csv"), or "" when it has none known.
QString mimeTypeForFileName(const QString &fileName);

/// Hides the current snack message and shows @p message: for 4 seconds, or with a busy indicator
/// for 86,400 seconds (until the next message) when @p showLoading.
void showUploadMessage(const QString &message, bool showLoading = false);

/// The in-memory record of a chosen file: the last segment of its storage path as name, its bytes
/// and dimensions.
BriskUploadedFile toUploadedFile(const SelectedFile &file);

}
