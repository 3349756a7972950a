// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/tables/book.h"
#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

/**
 * The password prompt of a password-protected book shared with the user (BriskAppState.passwordBookID).
 * The backend checks the typed password and, when it is right, unlocks the book's contacts for the
 * current sign-in; the prompt then selects the whole book and opens the contact list.
 */
class BookPasswordModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// False once a wrong password was entered: the heading says so.
    Q_PROPERTY(bool passwordOk READ passwordOk NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool passwordVisibility READ passwordVisibility WRITE setPasswordVisibility NOTIFY changed)

public:
    explicit BookPasswordModel(QObject *parent = nullptr);

    bool passwordOk() const { return m_passwordOk; }
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool passwordVisibility() const { return m_passwordVisibility; }
    void setPasswordVisibility(bool visible);
    /// The book row of the last "Ok".
    const QList<BookRow> &loadedBook() const { return m_loadedBook; }

    /// "Ok".
    Q_INVOKABLE vantrel::BriskTask ok();
    QCoro::Task<> okAction();
    /// "Cancel": the dialog closes, nothing changes.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    /// The dialog holding the prompt is to close (after "Cancel", or once the book was opened).
    void closeRequested();

private:
    bool m_passwordOk = true;
    QString m_password;
    bool m_passwordVisibility = false;
    QList<BookRow> m_loadedBook;
};

}
