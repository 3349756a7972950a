// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"
#include "brisk/widgets/brisk_task.h"
#include "pages/contact_list_page/pending_rows.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantrel {

class ContactListPageModel;

/**
 * One copy of the contact list's navigation panel: the side column of wide windows or the drawer
 * of narrow ones. Both are built by the same rules; the drawer cuts names shorter and labels its
 * favourites entry differently. Each copy has its own caches of own books and tags; the shared
 * books, the domain books and the groups are read again whenever the panel is rendered again.
 *
 * Lists are null while their rows have not arrived (the view shows a progress indicator then).
 */
class NavigationPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the contact list page")
    Q_PROPERTY(bool drawer READ drawer CONSTANT)
    /// [{id, name, label, isDefault}]
    Q_PROPERTY(QVariant ownBooks READ ownBooks NOTIFY changed)
    /// [{id, name, label}] (id and name of the shared book)
    Q_PROPERTY(QVariant sharedBooks READ sharedBooks NOTIFY changed)
    Q_PROPERTY(QVariant domainBooks READ domainBooks NOTIFY changed)
    /// [{id, name, label}]
    Q_PROPERTY(QVariant tags READ tags NOTIFY changed)
    /// Book id (as text) -> [{id, bookId, name, label}]; a book without an entry is still loading.
    Q_PROPERTY(QVariantMap ownGroups READ ownGroups NOTIFY changed)
    Q_PROPERTY(QVariantMap sharedGroups READ sharedGroups NOTIFY changed)
    Q_PROPERTY(QVariantMap domainGroups READ domainGroups NOTIFY changed)

public:
    enum class BookKind { Own, Shared, Domain };

    NavigationPanelModel(ContactListPageModel *page, bool drawer, PendingRows<BookListViewRow> &ownBookCache,
                         PendingRows<TagRow> &tagCache);

    bool drawer() const { return m_drawer; }
    QVariant ownBooks() const;
    QVariant sharedBooks() const;
    QVariant domainBooks() const;
    QVariant tags() const;
    QVariantMap ownGroups() const { return groupsOf(BookKind::Own); }
    QVariantMap sharedGroups() const { return groupsOf(BookKind::Shared); }
    QVariantMap domainGroups() const { return groupsOf(BookKind::Domain); }

    /// The panel is rendered (first shown, or again after an action): cached lists are queried
    /// when their cache is empty, the other lists every time.
    Q_INVOKABLE void render();

    // Selection entries: each writes the whole list selection and opens the page anew.
    Q_INVOKABLE void selectAllContacts();
    Q_INVOKABLE void selectFavourites();
    Q_INVOKABLE void selectOwnBook(qint64 bookId);
    Q_INVOKABLE void selectOwnGroup(qint64 bookId, qint64 groupId);
    /// Shared and domain books (and their groups) ask for the book's password first when it has one
    /// that was not entered yet.
    Q_INVOKABLE void selectSharedBook(qint64 bookId);
    Q_INVOKABLE void selectSharedGroup(qint64 bookId, qint64 groupId);
    Q_INVOKABLE void selectDomainBook(qint64 bookId);
    Q_INVOKABLE void selectDomainGroup(qint64 bookId, qint64 groupId);
    Q_INVOKABLE void selectTag(qint64 tagId);
    /// "Connection history".
    Q_INVOKABLE void openSessions();

    // Management of own books, their groups and tags.
    Q_INVOKABLE void addBook();
    Q_INVOKABLE void addGroup(qint64 bookId);
    Q_INVOKABLE void addTag();
    Q_INVOKABLE void editBook(qint64 bookId);
    Q_INVOKABLE void editGroup(qint64 groupId);
    Q_INVOKABLE void editTag(qint64 tagId);
    Q_INVOKABLE vantrel::BriskTask deleteBook(qint64 bookId);
    Q_INVOKABLE vantrel::BriskTask deleteGroup(qint64 groupId);
    Q_INVOKABLE vantrel::BriskTask deleteTag(qint64 tagId);

    QCoro::Task<> deleteBookAction(qint64 bookId);
    QCoro::Task<> deleteGroupAction(qint64 groupId);
    QCoro::Task<> deleteTagAction(qint64 tagId);

    /// Waits until the own-book (or tag) cache of this copy holds a finished result.
    QCoro::Task<bool> waitForOwnBooks();
    QCoro::Task<bool> waitForTags();

    /// Cut lengths of this copy.
    int ownBookLength() const { return m_drawer ? 13 : 17; }
    int ownGroupLength() const { return m_drawer ? 19 : 25; }
    int sharedBookLength() const { return m_drawer ? 21 : 27; }
    int sharedGroupLength() const { return m_drawer ? 26 : 32; }
    int tagLength() const { return m_drawer ? 21 : 30; }

Q_SIGNALS:
    void changed();

private:
    QVariantMap groupsOf(BookKind kind) const;
    void startGroupQueries(BookKind kind, const QList<qint64> &bookIds);
    QCoro::Task<> loadSharedBooks(quint64 generation);
    QCoro::Task<> loadDomainBooks(quint64 generation);
    QCoro::Task<> loadGroups(BookKind kind, qint64 bookId, quint64 generation);
    void selectProtectedBook(qint64 bookId, bool hasPassword, qint64 groupId, const QString &title);
    /// A book shared with the user (personally or by domain), or one of its groups when @p groupId is set.
    void selectForeignBook(BookKind kind, qint64 bookId, qint64 groupId);
    void select(qint64 bookId, qint64 groupId, qint64 tagId, bool favourites, const QString &title, bool shared);

    std::optional<BookListViewRow> ownBook(qint64 bookId) const;
    std::optional<GroupListViewRow> group(BookKind kind, qint64 bookId, qint64 groupId) const;

    ContactListPageModel *m_page;
    bool m_drawer;
    PendingRows<BookListViewRow> &m_ownBookCache;
    PendingRows<TagRow> &m_tagCache;
    quint64 m_generation = 0;
    std::optional<QList<BookShareListViewRow>> m_sharedBooks;
    std::optional<QList<BookListViewRow>> m_domainBooks;
    QHash<qint64, QList<GroupListViewRow>> m_groups[3];
};

}
