// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vantrel {

/**
 * Opens the program's own links (scheme "vantrel"), from its command line, from a second
 * instance or from its own pages:
 * - vantrel://password/reset#access_token=…&refresh_token=…&type=recovery (the password-reset
 *   e-mail's link after the authentication service): signs in with the link's session and shows
 *   resetPasswordFormPage;
 * - vantrel://<path> otherwise: shows the route at /<path>, through the guard.
 * The link's tokens are credentials: they are handed to the backend client and never logged.
 */
class VantrelLink : public QObject
{
    Q_OBJECT

public:
    static VantrelLink *instance();

    static bool isVantrelLink(const QString &text);
    /// The route location a link stands for ("vantrel://password/reset#…" -> "/password/reset").
    static QString locationOf(const QUrl &link);

    /// Opens @p link; a refused or expired recovery link shows the service's message and the
    /// page that requests a new one.
    BriskTask open(const QUrl &link);
    QCoro::Task<> openAction(QUrl link);

private:
    VantrelLink() = default;
};

}
