// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/navigation_panel_model.h"

#include "app/brisk_app_state.h"
#include "auth/supabase_auth/auth_util.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/group.h"
#include "brisk/brisk_util.h"
#include "brisk/custom_functions.h"
#include "brisk/internationalization.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "pages/contact_list_page/contact_list_page_model.h"

#include <QPointer>

namespace vantrel {

namespace {

// Looks a key up in the current localizations. The key is a Latin-1 literal such as
// "contactList.remove".
QString text(const char *key)
{
    return BriskLocalizations::of()->getText(QString::fromLatin1(key));
}

QVariant valueOrNull(const QString &value)
{
    // An empty string becomes a null QVariant, so the eqOrNull filters below get a null value
    // instead of "".
    return value.isEmpty() ? QVariant() : QVariant(value);
}

/// A name for the panel: the placeholder when it is empty or missing, cut to @p length.
QString label(const std::optional<QString> &name, int length, const QString &placeholder = {})
{
    // A missing name and an empty name both fall back to the placeholder, which is itself empty by
    // default. For example, an empty name with length 13 and placeholder "book" passes "book" to
    // maybeHandleOverflow.
    const QString shown = name.value_or(QString()).isEmpty() ? placeholder : *name;
    return maybeHandleOverflow(shown, length);
}

/// One entry of a panel list, as the view reads it.
QVariantMap entry(qint64 id, const QString &name, const QString &label)
{
    // "name" carries the full text and "label" the cut one. The view reads exactly these three
    // keys, plus any keys the callers add.
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("label"), label}};
}

void openPage(const char *name)
{
    // Pushes the named route onto the shared router, so the page opens on top of the current one.
    BriskRouter::instance()->pushNamed(QString::fromLatin1(name));
}

// Placeholders for unnamed entries. "book" is used for shared books; "name" is used for domain
// books and for the groups of shared and domain books.
const QString kBookPlaceholder = QStringLiteral("book");
const QString kNamePlaceholder = QStringLiteral("name");

}

// The page is the QObject parent. The two caches are held by reference, so whoever passes them
// must keep them alive as long as this model.
NavigationPanelModel::NavigationPanelModel(ContactListPageModel *page, bool drawer,
                                           PendingRows<BookListViewRow> &ownBookCache, PendingRows<TagRow> &tagCache)
    : QObject(page)
    , m_page(page)
    , m_drawer(drawer)
    , m_ownBookCache(ownBookCache)
    , m_tagCache(tagCache)
{
}

QVariant NavigationPanelModel::ownBooks() const
{
    // Stays null until the cache has finished with rows. A failed query also gives null, because
    // hasRows is false then.
    if (!m_ownBookCache.hasRows())
        return {};
    QVariantList out;
    for (const BookListViewRow &book : m_ownBookCache.rows()) {
        // A missing id becomes 0. No placeholder is given, so an unnamed own book gets an empty
        // label.
        QVariantMap item = entry(book.id().value_or(0), book.name().value_or(QString()), label(book.name(), ownBookLength()));
        item.insert(QStringLiteral("isDefault"), book.defaultField().value_or(false));
        out.append(item);
    }
    return out;
}

QVariant NavigationPanelModel::sharedBooks() const
{
    // Null until a loadSharedBooks of the current generation has finished. Before the first render
    // the value has never been set.
    if (!m_sharedBooks)
        return {};
    QVariantList out;
    for (const BookShareListViewRow &share : *m_sharedBooks) {
        // The entry's id is the shared book's id, taken from bookId, not an id of the share row.
        out.append(entry(share.bookId().value_or(0), share.bookName().value_or(QString()),
                         label(share.bookName(), sharedBookLength(), kBookPlaceholder)));
    }
    return out;
}

QVariant NavigationPanelModel::domainBooks() const
{
    if (!m_domainBooks)
        return {};
    QVariantList out;
    for (const BookListViewRow &book : *m_domainBooks) {
        // Domain books are cut with the same length as shared books, but they use the "name"
        // placeholder.
        out.append(entry(book.id().value_or(0), book.name().value_or(QString()),
                         label(book.name(), sharedBookLength(), kNamePlaceholder)));
    }
    return out;
}

QVariant NavigationPanelModel::tags() const
{
    // Follows the same rule as ownBooks: the list is null until the tag cache holds finished rows.
    if (!m_tagCache.hasRows())
        return {};
    QVariantList out;
    for (const TagRow &tag : m_tagCache.rows()) {
        // Tag id and name are used directly, without value_or, and no placeholder is given.
        out.append(entry(tag.id(), tag.name(), label(tag.name(), tagLength())));
    }
    return out;
}

QVariantMap NavigationPanelModel::groupsOf(BookKind kind) const
{
    // Own groups are cut to ownGroupLength with no placeholder. Shared and domain groups use
    // sharedGroupLength with "name".
    const bool own = kind == BookKind::Own;
    QVariantMap out;
    // m_groups is indexed by the BookKind value: 0 for Own, 1 for Shared, 2 for Domain.
    const auto &byBook = m_groups[int(kind)];
    for (auto it = byBook.cbegin(); it != byBook.cend(); ++it) {
        QVariantList groups;
        for (const GroupListViewRow &group : it.value()) {
            QVariantMap item = entry(group.id().value_or(0), group.name().value_or(QString()),
                                     own ? label(group.name(), ownGroupLength())
                                         : label(group.name(), sharedGroupLength(), kNamePlaceholder));
            item.insert(QStringLiteral("bookId"), group.bookId().value_or(0));
            groups.append(item);
        }
        // The book id is written as decimal text because QVariantMap keys are strings. A book
        // whose groups have not arrived has no key at all.
        out.insert(QString::number(it.key()), groups);
    }
    return out;
}

void NavigationPanelModel::render()
{
    QPointer self(this);
    // Every render bumps the counter, and the loads started below carry the new value. A reply
    // from an earlier render is then dropped: after two renders the generation is 2, and a
    // shared-books reply tagged 1 is ignored.
    const quint64 generation = ++m_generation;
    // The own-book query runs only when the cache is empty. If the cache already has rows, group
    // queries restart at once from the cached ids. If a query is still pending, its callback
    // starts them instead. A failed cache starts no group queries.
    if (m_ownBookCache.isEmpty()) {
        const QVariant user = valueOrNull(currentUserUid());
        // Filters on user_id equal to the current user's uid, or on null when there is none.
        m_ownBookCache.start(BookListViewTable().queryRows([&](PostgrestFilter q) {
            return q.eqOrNull(QStringLiteral("user_id"), user)
                .order(QStringLiteral("default"), false)
                .order(QStringLiteral("name"), true);
        }),
                             this, [this] {
                                 QList<qint64> ids;
                                 for (const BookListViewRow &book : m_ownBookCache.rows())
                                     ids.append(book.id().value_or(0));
                                 Q_EMIT changed();
                                 startGroupQueries(BookKind::Own, ids);
                             });
    } else if (m_ownBookCache.hasRows()) {
        QList<qint64> ids;
        for (const BookListViewRow &book : m_ownBookCache.rows())
            ids.append(book.id().value_or(0));
        startGroupQueries(BookKind::Own, ids);
    }
    // Tags are queried only when their cache is empty. Their callback just notifies the view.
    if (m_tagCache.isEmpty()) {
        const QVariant user = valueOrNull(currentUserUid());
        m_tagCache.start(TagTable().queryRows([&](PostgrestFilter q) {
            return q.eqOrNull(QStringLiteral("user_id"), user).order(QStringLiteral("name"), true);
        }),
                         this, [this] { Q_EMIT changed(); });
    }
    // Shared and domain books are read again on every render, each tagged with this render's
    // generation.
    BriskTask(loadSharedBooks(generation));
    BriskTask(loadDomainBooks(generation));
    // Lets the view reread its properties at once, so lists that are already cached show without
    // waiting.
    Q_EMIT changed();
}

void NavigationPanelModel::startGroupQueries(BookKind kind, const QList<qint64> &bookIds)
{
    // Uses the current m_generation. The callers have just checked their own generation against
    // it, so the groups belong to the same render.
    for (qint64 bookId : bookIds)
        BriskTask(loadGroups(kind, bookId, m_generation));
}

QCoro::Task<> NavigationPanelModel::loadSharedBooks(quint64 generation)
{
    QPointer self(this);
    const QVariant user = valueOrNull(currentUserUid());
    const QList<BookShareListViewRow> rows = co_await BookShareListViewTable().queryRows([&](PostgrestFilter q) {
        return q.eqOrNull(QStringLiteral("user_id"), user)
            .isTrue(QStringLiteral("book_shared"))
            .order(QStringLiteral("book_name"), true);
    });
    // Stops if the model was destroyed during the query, or if a newer render bumped the
    // generation.
    if (!self || generation != m_generation)
        co_return;
    // Replaces the whole list, then starts a group query for each shared book it contains.
    m_sharedBooks = rows;
    Q_EMIT changed();
    QList<qint64> ids;
    for (const BookShareListViewRow &share : rows)
        ids.append(share.bookId().value_or(0));
    startGroupQueries(BookKind::Shared, ids);
}

QCoro::Task<> NavigationPanelModel::loadDomainBooks(quint64 generation)
{
    QPointer self(this);
    // The domain is taken from the current user's email. An empty domain becomes a null filter
    // value through valueOrNull.
    const QString domain = getEmailDomain(currentUserEmail());
    const QList<BookListViewRow> rows = co_await BookListViewTable().queryRows([&](PostgrestFilter q) {
        return q.eqOrNull(QStringLiteral("share_user_domain"), valueOrNull(domain))
            .isTrue(QStringLiteral("shared"))
            .order(QStringLiteral("name"), true);
    });
    if (!self || generation != m_generation)
        co_return;
    m_domainBooks = rows;
    Q_EMIT changed();
    QList<qint64> ids;
    for (const BookListViewRow &book : rows)
        ids.append(book.id().value_or(0));
    startGroupQueries(BookKind::Domain, ids);
}

QCoro::Task<> NavigationPanelModel::loadGroups(BookKind kind, qint64 bookId, quint64 generation)
{
    QPointer self(this);
    const QList<GroupListViewRow> rows = co_await GroupListViewTable().queryRows([&](PostgrestFilter q) {
        return q.eq(QStringLiteral("book_id"), bookId).order(QStringLiteral("name"), true);
    });
    if (!self || generation != m_generation)
        co_return;
    // Replaces this book's group list in the hash of its kind. The entry for that book id appears
    // in the map the view reads.
    m_groups[int(kind)].insert(bookId, rows);
    Q_EMIT changed();
}

std::optional<BookListViewRow> NavigationPanelModel::ownBook(qint64 bookId) const
{
    // Searches the cached rows one by one. rows() is empty until the cache has rows, so the result
    // is nullopt then.
    for (const BookListViewRow &book : m_ownBookCache.rows())
        if (book.id() == bookId)
            return book;
    return std::nullopt;
}

std::optional<GroupListViewRow> NavigationPanelModel::group(BookKind kind, qint64 bookId, qint64 groupId) const
{
    // value() gives an empty list for a book with no loaded groups, so the result is nullopt.
    for (const GroupListViewRow &group : m_groups[int(kind)].value(bookId))
        if (group.id() == groupId)
            return group;
    return std::nullopt;
}

void NavigationPanelModel::select(qint64 bookId, qint64 groupId, qint64 tagId, bool favourites, const QString &title,
                                  bool shared)
{
    // The ids are narrowed to int for the app state. Every field is written, and 0 stands for the
    // parts not selected, so an earlier book, group or tag selection is replaced.
    BriskAppState::instance()->setListSelection(int(bookId), int(groupId), int(tagId), favourites, title, shared);
    // The page is rendered with the new selection before the route is pushed.
    m_page->render();
    openPage("contactListPage");
}

void NavigationPanelModel::selectAllContacts()
{
    select(0, 0, 0, false, text("contactList.allContacts"), false);
}

void NavigationPanelModel::selectFavourites()
{
    // The drawer copy uses its own title key for the favourites entry.
    select(0, 0, 0, true, text(m_drawer ? "contactList.favouritesTitleDrawer" : "contactList.favouritesTitle"), false);
}

void NavigationPanelModel::selectOwnBook(qint64 bookId)
{
    // An id that is not among the cached own books does nothing.
    if (const auto book = ownBook(bookId))
        select(bookId, 0, 0, false, book->name().value_or(QString()), false);
}

void NavigationPanelModel::selectOwnGroup(qint64 bookId, qint64 groupId)
{
    const auto book = ownBook(bookId);
    const auto found = group(BookKind::Own, bookId, groupId);
    if (!book || !found)
        return;
    // The group row's own book id is preferred over the one passed in. The title joins the two
    // names: book "Work" and group "Team" give "Work -> Team".
    select(found->bookId().value_or(bookId), groupId, 0, false,
           book->name().value_or(QString()) + QStringLiteral(" -> ") + found->name().value_or(QString()), false);
}

void NavigationPanelModel::selectProtectedBook(qint64 bookId, bool hasPassword, qint64 groupId, const QString &title)
{
    BriskAppState *state = BriskAppState::instance();
    // A prompt is needed only when the book has a password and its id is not in unlockedBookIDs.
    // The book is then stored as passwordBookID, the page is rendered, the page asks for the
    // password, and nothing is selected.
    if (hasPassword && !state->unlockedBookIDs.contains(int(bookId))) {
        state->passwordBookID = int(bookId);
        m_page->render();
        Q_EMIT m_page->passwordPromptRequested();
        return;
    }
    // Foreign books are selected with the shared flag set.
    select(bookId, groupId, 0, false, title, true);
}

void NavigationPanelModel::selectSharedBook(qint64 bookId)
{
    selectForeignBook(BookKind::Shared, bookId, 0);
}

void NavigationPanelModel::selectSharedGroup(qint64 bookId, qint64 groupId)
{
    selectForeignBook(BookKind::Shared, bookId, groupId);
}

void NavigationPanelModel::selectDomainBook(qint64 bookId)
{
    selectForeignBook(BookKind::Domain, bookId, 0);
}

void NavigationPanelModel::selectDomainGroup(qint64 bookId, qint64 groupId)
{
    selectForeignBook(BookKind::Domain, bookId, groupId);
}

void NavigationPanelModel::selectForeignBook(BookKind kind, qint64 bookId, qint64 groupId)
{
    // The book's name and password flag, from the list the entry was drawn from.
    std::optional<std::pair<QString, bool>> book;
    // The book is looked up only in the list of the given kind. Any other kind, or a list not
    // loaded yet, leaves book unset and the method returns.
    if (kind == BookKind::Shared && m_sharedBooks) {
        for (const BookShareListViewRow &share : *m_sharedBooks)
            if (share.bookId() == bookId) {
                book.emplace(share.bookName().value_or(QString()), share.hasPassword().value_or(false));
                break;
            }
    } else if (kind == BookKind::Domain && m_domainBooks) {
        for (const BookListViewRow &row : *m_domainBooks)
            if (row.id() == bookId) {
                book.emplace(row.name().value_or(QString()), row.hasPassword().value_or(false));
                break;
            }
    }
    if (!book)
        return;
    // A groupId of 0 means the whole book is selected.
    if (groupId == 0) {
        selectProtectedBook(bookId, book->second, 0, book->first);
        return;
    }
    const auto found = group(kind, bookId, groupId);
    if (!found)
        return;
    // The group inherits the book's password flag. The title is built the same way as for own
    // groups, with "Book -> Group".
    selectProtectedBook(found->bookId().value_or(bookId), book->second, groupId,
                        book->first + QStringLiteral(" -> ") + found->name().value_or(QString()));
}

void NavigationPanelModel::selectTag(qint64 tagId)
{
    for (const TagRow &tag : m_tagCache.rows()) {
        if (tag.id() == tagId) {
            // The title is the tag name with a leading "#": a tag "family" gives "#family". An
            // unknown id does nothing.
            select(0, 0, tagId, false, QStringLiteral("#") + tag.name(), false);
            return;
        }
    }
}

void NavigationPanelModel::openSessions()
{
    m_page->openSessions();
}

void NavigationPanelModel::addBook()
{
    // For adding, the route is pushed before the page renders again, while the edit actions render
    // first.
    openPage("bookAddPage");
    m_page->render();
}

void NavigationPanelModel::addGroup(qint64 bookId)
{
    // The target book goes into the app state before the group form opens. The page is rendered
    // both before and after the push.
    BriskAppState::instance()->bookID = int(bookId);
    m_page->render();
    openPage("groupAddPage");
    m_page->render();
}

void NavigationPanelModel::addTag()
{
    openPage("tagAddPage");
    m_page->render();
}

void NavigationPanelModel::editBook(qint64 bookId)
{
    // The id is stored in the app state before the page renders and the edit route is pushed.
    BriskAppState::instance()->bookID = int(bookId);
    m_page->render();
    openPage("bookEditPage");
}

void NavigationPanelModel::editGroup(qint64 groupId)
{
    BriskAppState::instance()->groupID = int(groupId);
    m_page->render();
    openPage("groupEditPage");
}

void NavigationPanelModel::editTag(qint64 tagId)
{
    BriskAppState::instance()->tagID = int(tagId);
    m_page->render();
    openPage("tagEditPage");
}

BriskTask NavigationPanelModel::deleteBook(qint64 bookId)
{
    // Wraps the coroutine in a BriskTask so the view can call it. The same wrapping serves groups
    // and tags.
    return BriskTask(deleteBookAction(bookId));
}

BriskTask NavigationPanelModel::deleteGroup(qint64 groupId)
{
    return BriskTask(deleteGroupAction(groupId));
}

BriskTask NavigationPanelModel::deleteTag(qint64 tagId)
{
    return BriskTask(deleteTagAction(tagId));
}

QCoro::Task<> NavigationPanelModel::deleteBookAction(qint64 bookId)
{
    QPointer self(this);
    // Only cached own books can be deleted. An unknown id ends the action without asking anything.
    const auto book = ownBook(bookId);
    if (!book)
        co_return;
    BriskMessenger *messenger = BriskMessenger::instance();
    const QString title = text("contactList.removeBookTitle");
    const std::optional<bool> answer = co_await messenger->askQuestion(
        title, text("contactList.removeBookMessage"), text("contactList.cancel"), text("contactList.remove"));
    // Stops if the model went away during the dialog, or if the answer is not a yes; a nullopt
    // answer counts as no.
    if (!self || !answer.value_or(false))
        co_return;
    // These checks run only after confirmation, and each shows a notice and stops. Because of the
    // `!= false` test, an unknown (nullopt) hasContacts or hasGroups also refuses the deletion.
    if (book->defaultField().value_or(false)) {
        co_await messenger->showNoticeDialog(title, text("contactList.cannotRemoveDefaultBook"));
        co_return;
    }
    if (book->hasContacts() != false) {
        co_await messenger->showNoticeDialog(title, text("contactList.bookHasContacts"));
        co_return;
    }
    if (book->hasGroups() != false) {
        co_await messenger->showNoticeDialog(title, text("contactList.bookHasGroups"));
        co_return;
    }
    co_await BookTable().deleteRows([&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), bookId); });
    if (!self)
        co_return;
    // Clearing the cache drops any pending own-book result and makes the next render query again.
    // The page and both panels then rerender, and the action waits until the refilled cache has
    // finished.
    m_ownBookCache.clear();
    m_page->render();
    m_page->renderPanels();
    co_await waitForOwnBooks();
}

QCoro::Task<> NavigationPanelModel::deleteGroupAction(qint64 groupId)
{
    QPointer self(this);
    std::optional<GroupListViewRow> found;
    // Searches the groups of every own book. If the same id appears more than once, the last match
    // wins.
    for (const auto &groups : std::as_const(m_groups[int(BookKind::Own)]))
        for (const GroupListViewRow &group : groups)
            if (group.id() == groupId)
                found = group;
    if (!found)
        co_return;
    BriskMessenger *messenger = BriskMessenger::instance();
    const QString title = text("contactList.removeGroupTitle");
    const std::optional<bool> answer = co_await messenger->askQuestion(
        title, text("contactList.removeGroupMessage"), text("contactList.removeGroupCancel"), text("contactList.removeGroupConfirm"));
    if (!self || !answer.value_or(false))
        co_return;
    // The group is deleted only when hasContacts is known to be false. Both true and a missing
    // value show the notice instead.
    if (found->hasContacts() == false) {
        co_await GroupTable().deleteRows([&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), groupId); });
        if (!self)
            co_return;
        // The book rows say whether a book still holds groups: read them again too, so that a
        // book whose last group went can be deleted at once.
        m_ownBookCache.clear();
        m_page->render();
        m_page->renderPanels();
        co_await waitForOwnBooks();
    } else {
        co_await messenger->showNoticeDialog(title, text("contactList.groupHasContacts"));
    }
}

QCoro::Task<> NavigationPanelModel::deleteTagAction(qint64 tagId)
{
    QPointer self(this);
    // Tags are deleted after the user confirms, with no further checks.
    const std::optional<bool> answer = co_await BriskMessenger::instance()->askQuestion(
        text("contactList.removeTagTitle"), text("contactList.removeTagMessage"), text("contactList.cancel"),
        text("contactList.remove"));
    if (!self || !answer.value_or(false))
        co_return;
    co_await TagTable().deleteRows([&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), tagId); });
    if (!self)
        co_return;
    // As with books, clearing the cache makes the rerender query tags again before the wait.
    m_tagCache.clear();
    m_page->render();
    m_page->renderPanels();
    co_await waitForTags();
}

QCoro::Task<bool> NavigationPanelModel::waitForOwnBooks()
{
    // The lambda is called again at each 50 ms step, so the wait always sees the current cache.
    // The wait gives false if this model is destroyed.
    return PendingRows<BookListViewRow>::waitUntilFinished(this, [this] { return &m_ownBookCache; });
}

QCoro::Task<bool> NavigationPanelModel::waitForTags()
{
    return PendingRows<TagRow>::waitUntilFinished(this, [this] { return &m_tagCache; });
}

}
