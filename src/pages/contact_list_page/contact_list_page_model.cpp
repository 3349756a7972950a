// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_list_page_model.h"

#include "app/configuration.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/session.h"
#include "brisk/brisk_theme.h"
#include "brisk/brisk_util.h"
#include "brisk/internationalization.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "brisk/widgets/page_messages.h"
#include "pages/contact_list_page/contact_list_reader.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace vantrel {

Q_LOGGING_CATEGORY(lcContactList, "vantrel.contactlist")

namespace {

// Looks up a localization key, given as a Latin-1 literal, in the current language.
QString text(const char *key)
{
    return BriskLocalizations::of()->getText(QString::fromLatin1(key));
}

/// The user filter of the page's queries; no filter when nobody is signed in.
QVariant currentUserFilter()
{
    const QString uid = currentUserUid();
    return uid.isEmpty() ? QVariant() : QVariant(uid);
}

// One search timer for the whole program: a keystroke on any page cancels the pending pause.
QPointer<ContactListPageModel> searchingPage;

// The timer is created on first use and parented to the application. The QPointer lets it be
// created again if it was deleted. When the pause ends, only the page that last typed gets
// applySearch, and nothing happens if that page is gone.
QTimer *searchTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(ContactListPageModel::kSearchDelayMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (searchingPage)
                searchingPage->applySearch();
        });
    }
    return timer;
}

void openPage(const char *name)
{
    BriskRouter::instance()->pushNamed(QString::fromLatin1(name));
}

}

// The selection and title are copied from BriskAppState once, here. Later changes to the app state
// reach a page only through a new page model.
ContactListPageModel::ContactListPageModel(QObject *parent)
    : QObject(parent)
    , m_shown(new ContactListModel(this))
    , m_search(new ContactSearchModel(m_shown, this))
    , m_sidePanel(new NavigationPanelModel(this, false, requestCompleter2, requestCompleter3))
    , m_drawerPanel(new NavigationPanelModel(this, true, requestCompleter4, requestCompleter1))
{
    const BriskAppState *state = BriskAppState::instance();
    m_selection = {state->listBookID, state->listGroupID, state->listTagID, state->listFavourites, state->listShared};
    m_listTitle = state->listTitle;
}

ContactListPageModel::~ContactListPageModel() = default;

int ContactListPageModel::viewType() const
{
    return BriskAppState::instance()->viewType;
}

// Builds a map that QML reads by key. Each entry is a fill and text colour pair taken from
// BriskAppState, where markViewButtons, markSortButtons and chooseView store them.
QVariantMap ContactListPageModel::buttonColors() const
{
    const BriskAppState *s = BriskAppState::instance();
    const auto pair = [](const QColor &fill, const QColor &text) {
        return QVariantMap{{QStringLiteral("fill"), fill}, {QStringLiteral("text"), text}};
    };
    return {
        {QStringLiteral("nameAsc"), pair(s->nameAscSortButtonFillColor, s->nameAscSortButtonTextColor)},
        {QStringLiteral("nameDesc"), pair(s->nameDescSortButtonFillColor, s->nameDescSortButtonTextColor)},
        {QStringLiteral("cidAsc"), pair(s->cidAscSortButtonFillColor, s->cidAscSortButtonTextColor)},
        {QStringLiteral("cidDesc"), pair(s->cidDescSortButtonFillColor, s->cidDescSortButtonTextColor)},
        {QStringLiteral("card"), pair(s->cardViewButtonFillColor, s->cardViewButtonTextColor)},
        {QStringLiteral("list"), pair(s->listViewButtonFillColor, s->listViewButtonTextColor)},
        {QStringLiteral("grid"), pair(s->gridViewButtonFillColor, s->gridViewButtonTextColor)},
    };
}

// The text is stored and announced at once. Each keystroke restarts the shared single-shot timer,
// so the search itself runs only after typing pauses for kSearchDelayMs.
void ContactListPageModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    searchingPage = this;
    searchTimer()->start();
}

// Pushes the stored text into the search model and tells the view to redraw. Most steps below call
// it after changing state the view reads.
void ContactListPageModel::render()
{
    m_search->setSearchText(m_searchText);
    Q_EMIT rendered();
}

void ContactListPageModel::renderPanels()
{
    m_sidePanel->render();
    m_drawerPanel->render();
}

void ContactListPageModel::applySearch()
{
    render();
}

// Unless the text was already empty, the search timer restarts through setSearchText. render()
// applies the empty text at once, and the later timeout just renders again.
void ContactListPageModel::clearSearch()
{
    setSearchText(QString());
    Q_EMIT searchFocusRequested();
    render();
}

BriskTask ContactListPageModel::start()
{
    BriskTask task(opening());
    // Whatever step ended the sequence, the contact area stops waiting.
    task.onFinished(this, [this](bool) {
        // fillShownContacts clears m_loading itself when it reaches its end, so this only acts
        // when an earlier step returned false or threw.
        if (m_loading) {
            m_loading = false;
            render();
        }
    });
    return task;
}

// Runs the steps in order, each awaited: the update notice, the fetch, the fill, then the button
// colours and the rights. Each of the first three steps returns false only when the page was
// destroyed while it waited, and then the rest is skipped.
QCoro::Task<> ContactListPageModel::opening()
{
    QPointer self(this);
    m_sortPanelVisible = false;
    MyApp::applyPreferences();
    if (!co_await updateNotice())
        co_return;
    m_sortPanelVisible = false;
    render();
    if (!co_await fetchContacts())
        co_return;
    // Reset so the fill starts again from the first fetched row.
    m_fillIndex = 0;
    m_lastAddedContactID = 0;
    render();
    if (!co_await fillShownContacts())
        co_return;
    markViewButtons();
    markSortButtons();
    co_await loadRights();
}

// Returns true, so loading goes on, in every case except the page being destroyed during an await.
QCoro::Task<bool> ContactListPageModel::updateNotice()
{
    QPointer self(this);
    const QList<SettingsRow> rows = co_await SettingsTable().queryRows(
        [](PostgrestFilter q) { return q.eq(QStringLiteral("name"), QStringLiteral("CURRENT_VERSION")); });
    if (!self)
        co_return false;
    m_versionSettingRows = rows;
    BriskAppState *state = BriskAppState::instance();
    if (rows.isEmpty())
        co_return true;
    // The newest build number is the integer field of the CURRENT_VERSION row. The question is
    // asked only when that number is above kBuildNumber and the notice has not been dismissed.
    // Example: newest 42 with kBuildNumber 40 asks; 40 does not.
    const std::optional<qint64> newest = rows.first().getField<qint64>(QStringLiteral("integer"));
    if (!newest || *newest <= kBuildNumber || state->updateNoticeDismissed)
        co_return true;

    // The row's string field sits between the two localized texts, with the question on a new
    // line.
    const QString message = text("contactList.updateAvailableMessage") + rows.first().string().value_or(QString())
        + QLatin1Char('\n') + text("contactList.updateAvailableQuestion");
    const std::optional<bool> answer = co_await BriskMessenger::instance()->askQuestion(
        text("contactList.updateAvailableTitle"), message, text("contactList.no"), text("contactList.yes"));
    if (!self)
        co_return false;
    // Only an explicit yes opens the download page. A no and a dismissed dialog both set
    // updateNoticeDismissed, so later openings skip the question.
    if (answer.value_or(false)) {
        // The download page failing to open must not keep the contacts from loading.
        try {
            co_await launchURL(configuration().downloadPageUrl);
        } catch (const LaunchUrlError &e) {
            qCWarning(lcContactList).noquote() << e.message();
        }
        // After a yes the dismissed flag is not set, so the question comes back on the next
        // opening while a newer build is listed.
        co_return bool(self);
    }
    state->updateNoticeDismissed = true;
    render();
    co_return true;
}

// The sort column (alias or cid) and the direction come from the app state. The filter lambda
// captures locals by reference, and they stay alive in the coroutine frame during the await.
QCoro::Task<bool> ContactListPageModel::fetchContacts()
{
    QPointer self(this);
    const BriskAppState *state = BriskAppState::instance();
    const QString column = state->sortField == SortField::alias ? QStringLiteral("alias") : QStringLiteral("cid");
    const bool ascending = state->sortOrder == SortOrder::ASC;
    const QVariant user = currentUserFilter();
    std::vector<ContactEntry> rows = co_await readContactList([&](PostgrestFilter q) {
        return q.eqOrNull(QStringLiteral("user_id"), user).order(column, ascending);
    });
    if (!self)
        co_return false;
    setFetchedContacts(std::move(rows));
    render();
    co_return true;
}

// Walks the fetched rows from m_fillIndex and collects the accepted ones in a batch. Every 256
// rows it checks the time slice; once kFillSliceMs has passed, it appends the batch, redraws and
// yields to the event loop with a zero sleep, so a long list fills without freezing the window.
QCoro::Task<bool> ContactListPageModel::fillShownContacts()
{
    QPointer self(this);
    ContactFillFilter filter(m_selection);
    std::vector<ContactEntry> batch;
    QElapsedTimer slice;
    slice.start();
    const int count = int(m_fetchedContacts.size());
    while (m_fillIndex < count) {
        const ContactEntry &entry = m_fetchedContacts[size_t(m_fillIndex)];
        ++m_fillIndex;
        if (filter.take(entry)) {
            batch.push_back(entry);
            m_lastAddedContactID = entry.id;
        }
        // Example: with 1000 rows the slice is checked after rows 256, 512 and 768. A check that
        // finds the slice not yet used up keeps batching.
        if (m_fillIndex % 256 == 0 && slice.elapsed() >= kFillSliceMs) {
            m_shown->append(std::exchange(batch, {}));
            render();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return false;
            slice.restart();
        }
    }
    // The rest of the batch is appended (append ignores an empty one). Clearing m_loading here
    // keeps start()'s callback from rendering again.
    m_shown->append(std::move(batch));
    m_loading = false;
    render();
    co_return true;
}

void ContactListPageModel::setButtonPair(QColor &fill, QColor &text, bool active)
{
    // The colours of the appearance in force now, not of a blend that may be running.
    const BriskColors colors = BriskTheme::of()->isDark() ? BriskColors::dark() : BriskColors::light();
    // An active button inverts: the secondary text colour becomes its fill and the background
    // colour its text. An inactive one uses the background as fill and the primary text colour.
    fill = active ? colors.secondaryText : colors.secondaryBackground;
    text = active ? colors.secondaryBackground : colors.primaryText;
}

void ContactListPageModel::markViewButtons()
{
    BriskAppState *s = BriskAppState::instance();
    // Colours are set here only while the card fill is still transparent, with card marked as the
    // active view. Otherwise the colours chooseView left stay.
    if (s->cardViewButtonFillColor == QColor(Qt::transparent)) {
        setButtonPair(s->cardViewButtonFillColor, s->cardViewButtonTextColor, true);
        setButtonPair(s->listViewButtonFillColor, s->listViewButtonTextColor, false);
        setButtonPair(s->gridViewButtonFillColor, s->gridViewButtonTextColor, false);
        render();
    }
}

// Exactly one of the four sort buttons is marked active: the one matching the stored field and
// order.
void ContactListPageModel::markSortButtons()
{
    BriskAppState *s = BriskAppState::instance();
    const bool alias = s->sortField == SortField::alias;
    const bool ascending = s->sortOrder == SortOrder::ASC;
    setButtonPair(s->nameAscSortButtonFillColor, s->nameAscSortButtonTextColor, alias && ascending);
    setButtonPair(s->nameDescSortButtonFillColor, s->nameDescSortButtonTextColor, alias && !ascending);
    setButtonPair(s->cidAscSortButtonFillColor, s->cidAscSortButtonTextColor, !alias && ascending);
    setButtonPair(s->cidDescSortButtonFillColor, s->cidDescSortButtonTextColor, !alias && !ascending);
    render();
}

// Own books get every right. For a shared book, the user's share row decides. Without one, the
// book row's shareContact flags are used, and with neither row the rights keep their current
// values.
QCoro::Task<bool> ContactListPageModel::loadRights()
{
    QPointer self(this);
    if (!m_selection.shared) {
        m_canAddContact = m_canEditContact = m_canRemoveContact = true;
        render();
        co_return true;
    }
    const qint64 bookId = m_selection.bookId;
    const QVariant user = currentUserFilter();
    const QList<BookShareRow> shares = co_await BookShareTable().queryRows([&](PostgrestFilter q) {
        return q.eqOrNull(QStringLiteral("user_id"), user).eq(QStringLiteral("book_id"), bookId);
    });
    if (!self)
        co_return false;
    if (!shares.isEmpty()) {
        m_canAddContact = shares.first().contactAdd();
        m_canEditContact = shares.first().contactEdit();
        m_canRemoveContact = shares.first().contactRemove();
    } else {
        const QList<BookRow> books = co_await BookTable().queryRows(
            [&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), bookId); });
        if (!self)
            co_return false;
        if (!books.isEmpty()) {
            m_canAddContact = books.first().shareContactAdd();
            m_canEditContact = books.first().shareContactEdit();
            m_canRemoveContact = books.first().shareContactRemove();
        }
    }
    render();
    co_return true;
}

void ContactListPageModel::toggleSortPanel()
{
    m_sortPanelVisible = !m_sortPanelVisible;
    render();
}

// After the buttons are recoloured, the contact list page is pushed anew. The rows already shown
// by this model stay in the order they were fetched in.
void ContactListPageModel::chooseSort(int field, int order)
{
    BriskAppState *s = BriskAppState::instance();
    s->sortField = SortField::Value(field);
    s->sortOrder = SortOrder::Value(order);
    markSortButtons();
    m_sortPanelVisible = false;
    render();
    openPage("contactListPage");
}

// Recolours the three view buttons so only the chosen one is active, and stores the view type,
// which viewType() reads back from the app state.
void ContactListPageModel::chooseView(int view)
{
    const auto type = ViewType::Value(view);
    BriskAppState *s = BriskAppState::instance();
    setButtonPair(s->cardViewButtonFillColor, s->cardViewButtonTextColor, type == ViewType::card);
    setButtonPair(s->listViewButtonFillColor, s->listViewButtonTextColor, type == ViewType::list);
    setButtonPair(s->gridViewButtonFillColor, s->gridViewButtonTextColor, type == ViewType::grid);
    s->viewType = type;
    render();
    m_sortPanelVisible = false;
    render();
}

// Row numbers from the views index the search model. sourceRow maps them to the full list, and a
// negative result means there is no such contact.
const ContactEntry *ContactListPageModel::contactAt(int row) const
{
    const int source = m_search->sourceRow(row);
    return source < 0 ? nullptr : &m_shown->entry(source);
}

// An unknown row yields a default BriskTask, which reports success at once without doing anything.
BriskTask ContactListPageModel::connectContact(int row)
{
    const ContactEntry *contact = contactAt(row);
    if (!contact)
        return {};
    return BriskTask(connectAction(*contact));
}

// The contact is taken by value because the shown list can be cleared while the coroutine waits. A
// session row with the contact and user is recorded first. Then the connection link is opened with
// the cid, or with the prefix alone when the contact has none.
QCoro::Task<> ContactListPageModel::connectAction(ContactEntry contact)
{
    QPointer self(this);
    QJsonObject session;
    session.insert(QStringLiteral("contact_id"), contact.id);
    session.insert(QStringLiteral("user_id"), currentUserUid());
    co_await SessionTable().insert(session);
    if (!self)
        co_return;
    const QString cid = contact.cid ? QString::number(*contact.cid) : QString();
    co_await launchURL(BriskAppState::instance()->connectionUrlPrefix() + cid);
}

void ContactListPageModel::editContact(int row)
{
    const ContactEntry *contact = contactAt(row);
    if (!contact)
        return;
    // The contact id is stored in the app state, narrowed to int, before the edit page is opened.
    BriskAppState::instance()->contactID = int(contact->id);
    render();
    openPage("contactEditPage");
}

BriskTask ContactListPageModel::deleteContact(int row, Presentation presentation)
{
    const ContactEntry *contact = contactAt(row);
    if (!contact)
        return {};
    // Only the id is passed on, so the action does not depend on the row still existing after the
    // question.
    return BriskTask(deleteAction(contact->id, presentation));
}

QCoro::Task<> ContactListPageModel::deleteAction(qint64 contactId, Presentation presentation)
{
    QPointer self(this);
    const bool card = presentation == Presentation::Card;
    const std::optional<bool> answer = co_await BriskMessenger::instance()->askQuestion(
        text("contactList.removeContactTitle"), text("contactList.removeContactMessage"), text("contactList.cancel"),
        text(card ? "contactList.removeContactConfirmCard" : "contactList.removeContactConfirmList"));
    // Nothing is deleted unless the confirm button is pressed; cancel and a dismissal both end the
    // action. The card or list presentation only chooses which texts are used.
    if (!self || !answer.value_or(false))
        co_return;
    co_await ContactTable().deleteRows([&](PostgrestFilter q) { return q.eq(QStringLiteral("id"), contactId); });
    if (!self)
        co_return;
    // This is reached only when the delete did not throw. The list page is then pushed anew and a
    // confirmation snack shows for 3000 ms.
    openPage("contactListPage");
    showSnack(text(card ? "contactList.contactRemovedCard" : "contactList.contactRemovedList"), SnackKind::Confirmation, 3000);
}

void ContactListPageModel::addContact()
{
    // The add page gets the selected book id through the app state; it is 0 when no book is
    // selected.
    BriskAppState::instance()->bookID = int(m_selection.bookId);
    render();
    openPage("contactAddPage");
}

void ContactListPageModel::openImport()
{
    openPage("contactImportPage");
}

void ContactListPageModel::openSettings()
{
    openPage("settingsPage");
}

void ContactListPageModel::openAccount()
{
    openPage("accountPage");
}

void ContactListPageModel::openSessions()
{
    openPage("sessionListPage");
}

QCoro::Task<bool> ContactListPageModel::waitForRequestCompleted1()
{
    // The four waits differ only in the completer member they watch and its row type. Each passes
    // a lambda that returns the member's address.
    return PendingRows<TagRow>::waitUntilFinished(this, [this] { return &requestCompleter1; });
}

QCoro::Task<bool> ContactListPageModel::waitForRequestCompleted2()
{
    return PendingRows<BookListViewRow>::waitUntilFinished(this, [this] { return &requestCompleter2; });
}

QCoro::Task<bool> ContactListPageModel::waitForRequestCompleted3()
{
    return PendingRows<TagRow>::waitUntilFinished(this, [this] { return &requestCompleter3; });
}

QCoro::Task<bool> ContactListPageModel::waitForRequestCompleted4()
{
    return PendingRows<BookListViewRow>::waitUntilFinished(this, [this] { return &requestCompleter4; });
}

}
