// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/upload_data.h"

#include "brisk/file_chooser.h"
#include "brisk/internationalization.h"
#include "brisk/message_sink.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>

#include <chrono>

Q_LOGGING_CATEGORY(lcUpload, "vantrel.upload")

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

// How long ordinary upload messages stay on screen.
constexpr int kMessageDurationMs = 4000;
// 86400 × 1000 ms, one day: in practice the busy message stays until another one replaces it.
constexpr int kLoadingDurationMs = 86400 * 1000;

// An absent or empty path means the user cancelled. An unreadable file is logged and also gives
// nothing. Otherwise the whole file is read into memory as a one-element list, with no dimensions.
std::optional<QList<SelectedFile>> readChosen(const std::optional<QString> &path, const std::optional<QString> &folder)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpload).noquote() << "cannot read the chosen file:" << file.errorString();
        return std::nullopt;
    }
    SelectedFile selected{_getStoragePath(folder, QFileInfo(*path).fileName()), file.readAll(), std::nullopt};
    return QList<SelectedFile>{selected};
}

}

QCoro::Task<std::optional<QList<SelectedFile>>> selectMedia()
{
    const std::optional<QString> path = co_await fileChooser()->chooseFile(FileChooserKind::Picture);
    // Pictures are stored under the "img" folder.
    co_return readChosen(path, u"img"_s);
}

QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles()
{
    const std::optional<QString> path = co_await fileChooser()->chooseFile(FileChooserKind::AnyFile);
    co_return readChosen(path, std::nullopt);
}

std::optional<QString> _removeTrailingSlash(const std::optional<QString> &text)
{
    if (text && text->endsWith(u'/'))
        return text->chopped(1);
    return text;
}

// The static value carries the last stamp handed out from one call to the next.
QString _getStoragePath(const std::optional<QString> &folder, const QString &fileName)
{
    // Distinct per call, so files chosen in the same microsecond never share a name.
    static qint64 last = 0;
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Keeps stamps strictly rising even when the clock repeats or goes back: two calls both
    // reading 1000 give 1000 and then 1001.
    const qint64 micros = now > last ? now : last + 1;
    last = micros;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The extension keeps its case, and a name without a dot is used whole: "photo.JPG" under
    // "img/" gives "img/<micros>.JPG", and "README" with no folder gives "/<micros>.README".
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return _removeTrailingSlash(folder).value_or(QString()) + u'/' + QString::number(micros) + u'.' + extension;
}

QString mimeTypeForFileName(const QString &fileName)
{
    // Only the text after the last dot matters; lower-casing it and looking up a placeholder name
    // "file.<ext>" leaves out the rest of the path.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString extension = fileName.mid(dot + 1).toLower();
    // When the database offers several types, the first one is used.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(u"file."_s + extension);
    return types.isEmpty() ? QString() : types.first().name();
}

bool validateFileFormat(const QString &path)
{
    static const QStringList accepted = {u"image/png"_s, u"image/jpeg"_s, u"video/mp4"_s, u"image/gif"_s};
    if (accepted.contains(mimeTypeForFileName(path)))
        return true;
    // Without a message sink the format is still refused, only silently.
    if (MessageSink *sink = messageSink()) {
        sink->hideCurrentSnackBar();
        // The Polish and English texts are handed to the localizer, which picks one.
        sink->showSnackMessage(BriskLocalizations::of()->getVariableText(u"Niewłaściwy format pliku"_s,
                                                                         u"Invalid file format"_s),
                               SnackKind::Plain, kMessageDurationMs);
    }
    return false;
}

void showUploadMessage(const QString &message, bool showLoading)
{
    MessageSink *sink = messageSink();
    if (!sink)
        return;
    sink->hideCurrentSnackBar();
    // The long duration goes together with the busy flag, so a loading message stays until the
    // next message hides it.
    sink->showSnackMessage(message, SnackKind::Plain, showLoading ? kLoadingDurationMs : kMessageDurationMs, showLoading);
}

BriskUploadedFile toUploadedFile(const SelectedFile &file)
{
    BriskUploadedFile uploaded;
    // The name is the last path segment, so the folder prefix is dropped: "img/123.png" gives
    // "123.png".
    uploaded.name = file.storagePath.section(u'/', -1);
    uploaded.bytes = file.bytes;
    if (file.dimensions) {
        uploaded.width = file.dimensions->width();
        uploaded.height = file.dimensions->height();
    }
    return uploaded;
}

}
