// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// What the chooser offers.
enum class FileChooserKind {
    Picture, ///< one picture file (png, jpg, jpeg, gif)
    AnyFile, ///< one file of any type
};

/**
 * Asks the user for one file. selectMedia()/selectFiles() go through the installed chooser, so
 * tests install a fake (tests/support/fake_file_chooser.h) and the window uses FileChooserBridge.
 */
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    /// Gives the chosen file's local path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFile(FileChooserKind kind) = 0;
};

/// Installs the process-wide chooser (not owned); nullptr restores FileChooserBridge.
void setFileChooser(FileChooser *chooser);

/// The installed chooser, FileChooserBridge's instance when none was installed.
FileChooser *fileChooser();

/**
 * The window's file chooser: C++ asks through chooseRequested(), the QML side opens its
 * FileDialog and answers with accept() or cancel() carrying the same request id.
 *
 * In QML:
 * @code
 * Connections {
 *     target: FileChooserBridge
 *     function onChooseRequested(requestId, picturesOnly) { dialog.requestId = requestId; dialog.open() }
 * }
 * FileDialog {
 *     id: dialog; property int requestId
 *     onAccepted: FileChooserBridge.accept(requestId, selectedFile)
 *     onRejected: FileChooserBridge.cancel(requestId)
 * }
 * @endcode
 * When no QML handler is connected, a request gives nothing at once (and says so in the log).
 */
class FileChooserBridge : public QObject, public FileChooser
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FileChooserBridge *instance();
    static FileChooserBridge *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<std::optional<QString>> chooseFile(FileChooserKind kind) override;

    /// Answers request @p requestId with the chosen file (a local file URL).
    Q_INVOKABLE void accept(int requestId, const QUrl &file);
    /// Answers request @p requestId with "nothing chosen".
    Q_INVOKABLE void cancel(int requestId);

Q_SIGNALS:
    /// The QML side opens its dialog: a picture filter when @p picturesOnly, else any file.
    void chooseRequested(int requestId, bool picturesOnly);
    /// Internal: one request was answered (an empty path means cancelled).
    void answered(int requestId, const QString &path);

private:
    explicit FileChooserBridge(QObject *parent = nullptr);
    int m_nextRequestId = 1;
};

}
