// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/book_password/book_password_model.h"

#include "app/brisk_app_state.h"
#include "backend/supabase/database/table.h"
#include "brisk/nav/brisk_router.h"

#include <QPointer>

namespace vantrel {

BookPasswordModel::BookPasswordModel(QObject *parent)
    : QObject(parent)
{
}

void BookPasswordModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void BookPasswordModel::setPasswordVisibility(bool visible)
{
    if (visible == m_passwordVisibility)
        return;
    m_passwordVisibility = visible;
    Q_EMIT changed();
}

// The returned task runs okAction to its end. A query that throws is logged there, and the rest of
// the step is skipped.
BriskTask BookPasswordModel::ok()
{
    return BriskTask(okAction());
}

QCoro::Task<> BookPasswordModel::okAction()
{
    // Every await can outlive the model, so each resumption checks this guard before touching
    // members.
    QPointer self(this);
    BriskAppState *state = BriskAppState::instance();
    const qint64 bookId = state->passwordBookID;
    // bookId is captured by reference; it lives in this coroutine frame, which outlives the
    // awaited query.
    const QList<BookRow> rows = co_await BookTable().queryRows(
        [&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), bookId); });
    if (!self)
        co_return;
    m_loadedBook = rows;

    // The backend compares the password and unlocks the book's contacts for this sign-in.
    bool unlocked = false;
    // When no row is found the password is not sent, unlocked stays false, and the prompt reports
    // a wrong password.
    if (!rows.isEmpty()) {
        QJsonObject arguments;
        arguments.insert(QStringLiteral("book_id"), bookId);
        arguments.insert(QStringLiteral("password"), m_password);
        const QJsonValue answer = co_await supabaseRpc(QStringLiteral("unlock_book"), arguments);
        if (!self)
            co_return;
        // Anything but a JSON true, including null or a missing value, counts as a refusal.
        unlocked = answer.toBool(false);
    }

    if (unlocked) {
        const BookRow &book = rows.first();
        // This is done before the push, because ContactListPageModel copies its selection from
        // BriskAppState in its constructor.
        state->setListSelection(int(book.id()), 0, 0, false, book.name(), true);
        Q_EMIT changed();
        state->unlockedBookIDs.append(state->listBookID);
        Q_EMIT changed();
        BriskRouter::instance()->pushNamed(QStringLiteral("contactListPage"));
        Q_EMIT closeRequested();
        co_return;
    }
    // A wrong password leaves the dialog open and sets passwordOk to false. Nothing here sets it
    // back to true.
    m_passwordOk = false;
    Q_EMIT changed();
}

void BookPasswordModel::cancel()
{
    Q_EMIT closeRequested();
}

}
