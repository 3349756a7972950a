// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/file_chooser.h"

#include <QCoroSignal>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QMetaMethod>

Q_LOGGING_CATEGORY(lcFileChooser, "vantrel.filechooser")

namespace vantrel {

namespace {
// Stays null until a chooser is installed; until then fileChooser() falls back to the bridge.
FileChooser *g_chooser = nullptr;
}

void setFileChooser(FileChooser *chooser)
{
    g_chooser = chooser;
}

FileChooser *fileChooser()
{
    return g_chooser ? g_chooser : FileChooserBridge::instance();
}

FileChooserBridge::FileChooserBridge(QObject *parent)
    : QObject(parent)
{
}

FileChooserBridge *FileChooserBridge::instance()
{
    static FileChooserBridge *bridge = new FileChooserBridge;
    return bridge;
}

FileChooserBridge *FileChooserBridge::create(QQmlEngine *, QJSEngine *)
{
    auto *bridge = instance();
    QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
    return bridge;
}

QCoro::Task<std::optional<QString>> FileChooserBridge::chooseFile(FileChooserKind kind)
{
    // With no QML listener nobody would ever call accept() or cancel(), so waiting for an answer
    // would never end.
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileChooserBridge::chooseRequested))) {
        qCWarning(lcFileChooser) << "no file dialog is connected; nothing chosen";
        co_return std::nullopt;
    }
    // Ids count up from 1 so each answer can be matched to its own request.
    const int requestId = m_nextRequestId++;
    Q_EMIT chooseRequested(requestId, kind == FileChooserKind::Picture);
    for (;;) {
        const auto [id, path] = co_await qCoro(this, &FileChooserBridge::answered);
        // An answer carrying another request's id is ignored and the loop waits for the next one.
        if (id != requestId)
            continue;
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    }
}

void FileChooserBridge::accept(int requestId, const QUrl &file)
{
    Q_EMIT answered(requestId, file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void FileChooserBridge::cancel(int requestId)
{
    Q_EMIT answered(requestId, QString());
}

}
