// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/brisk_app_state.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/settings.h"
#include "backend/supabase/database/tables/tag.h"
#include "brisk/widgets/brisk_task.h"
#include "pages/contact_list_page/contact_entry.h"
#include "pages/contact_list_page/contact_list_model.h"
#include "pages/contact_list_page/contact_search_model.h"
#include "pages/contact_list_page/navigation_panel_model.h"
#include "pages/contact_list_page/pending_rows.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vantrel {

/**
 * The main page: the contacts of the list selection stored in BriskAppState, their search, sort and
 * presentation, the contact actions, and the two copies of the navigation panel.
 *
 * The contacts are read once per page instance and filtered here; the search narrows the list in
 * memory. `rendered()` is the page's re-rendering: the view reads the state again on it.
 */
class ContactListPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY rendered)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool sortPanelVisible READ sortPanelVisible NOTIFY rendered)
    Q_PROPERTY(bool canAddContact READ canAddContact NOTIFY rendered)
    Q_PROPERTY(bool canEditContact READ canEditContact NOTIFY rendered)
    Q_PROPERTY(bool canRemoveContact READ canRemoveContact NOTIFY rendered)
    /// True until the contacts have been read and filled in.
    Q_PROPERTY(bool loading READ loading NOTIFY rendered)
    /// The presentation, a ViewType value.
    Q_PROPERTY(int viewType READ viewType NOTIFY rendered)
    /// Button name ("nameAsc", "nameDesc", "cidAsc", "cidDesc", "card", "list", "grid") -> {fill, text}.
    Q_PROPERTY(QVariantMap buttonColors READ buttonColors NOTIFY rendered)
    /// The visible contacts (after the search).
    Q_PROPERTY(vantrel::ContactSearchModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(vantrel::NavigationPanelModel *sidePanel READ sidePanel CONSTANT)
    Q_PROPERTY(vantrel::NavigationPanelModel *drawerPanel READ drawerPanel CONSTANT)

public:
    /// This build's number; a newer CURRENT_VERSION announces an update.
    static constexpr qint64 kBuildNumber = 250205;
    /// The pause after the last keystroke before the list narrows.
    static constexpr int kSearchDelayMs = 500;
    /// How long the fill appends before it lets the window draw.
    static constexpr int kFillSliceMs = 8;

    /// The presentations, as the view names them (the values are those of ViewType, whose
    /// lower-case names QML cannot reach). A delete tells where it was started: the dialog texts
    /// of cards and list differ.
    enum Presentation { Card = ViewType::card, List = ViewType::list, Thumbnails = ViewType::grid };
    Q_ENUM(Presentation)
    /// The sort fields for the view (the values are those of SortField).
    enum SortKey { ByAlias = SortField::alias, ByCid = SortField::cid };
    Q_ENUM(SortKey)

    explicit ContactListPageModel(QObject *parent = nullptr);
    ~ContactListPageModel() override;

    /// The heading: the selection's title as it was when the page was opened.
    QString listTitle() const { return m_listTitle; }
    /// The list selection this page instance lists (taken from BriskAppState when it is created).
    const ContactSelection &selection() const { return m_selection; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool sortPanelVisible() const { return m_sortPanelVisible; }
    bool canAddContact() const { return m_canAddContact; }
    bool canEditContact() const { return m_canEditContact; }
    bool canRemoveContact() const { return m_canRemoveContact; }
    bool loading() const { return m_loading; }
    int viewType() const;
    QVariantMap buttonColors() const;
    ContactSearchModel *contacts() const { return m_search; }
    ContactListModel *shownContacts() const { return m_shown; }
    NavigationPanelModel *sidePanel() const { return m_sidePanel; }
    NavigationPanelModel *drawerPanel() const { return m_drawerPanel; }

    /// Re-renders the page: the view reads its state again, and the contacts follow the search text.
    void render();
    /// Re-renders the panels (their uncached lists are read again).
    void renderPanels();

    /// The opening sequence; the view starts it once, after the first frame.
    Q_INVOKABLE vantrel::BriskTask start();
    QCoro::Task<> opening();

    // The steps of the opening sequence, in order.
    QCoro::Task<bool> updateNotice();
    QCoro::Task<bool> fetchContacts();
    /// Appends the rows of `fetchedContacts` that belong to the selection to the shown contacts,
    /// in slices, letting the window draw between them.
    QCoro::Task<bool> fillShownContacts();
    void markViewButtons();
    void markSortButtons();
    QCoro::Task<bool> loadRights();

    /// The rows the fill works on (normally the result of fetchContacts()).
    void setFetchedContacts(std::vector<ContactEntry> &&rows) { m_fetchedContacts = std::move(rows); }
    const std::vector<ContactEntry> &fetchedContacts() const { return m_fetchedContacts; }
    int fillIndex() const { return m_fillIndex; }
    qint64 lastAddedContactID() const { return m_lastAddedContactID; }
    const QList<SettingsRow> &versionSettingRows() const { return m_versionSettingRows; }

    /// Applies the search text at once (as when the delay runs out).
    Q_INVOKABLE void applySearch();
    /// The clear button: empties the search and shows every contact.
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void toggleSortPanel();
    /// A sort button (a SortField and a SortOrder value).
    Q_INVOKABLE void chooseSort(int field, int order);
    /// A view button (a ViewType value).
    Q_INVOKABLE void chooseView(int type);

    /// Contact actions, by row of `contacts`.
    Q_INVOKABLE vantrel::BriskTask connectContact(int row);
    Q_INVOKABLE void editContact(int row);
    Q_INVOKABLE vantrel::BriskTask deleteContact(int row, vantrel::ContactListPageModel::Presentation presentation);
    Q_INVOKABLE void addContact();
    QCoro::Task<> connectAction(ContactEntry contact);
    QCoro::Task<> deleteAction(qint64 contactId, Presentation presentation);

    // Title bar and panel links.
    Q_INVOKABLE void openImport();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openSessions();

    // The four panel caches: own books and tags of the drawer copy (4, 1) and of the side copy (2, 3).
    PendingRows<BookListViewRow> requestCompleter4;
    PendingRows<TagRow> requestCompleter1;
    PendingRows<BookListViewRow> requestCompleter2;
    PendingRows<TagRow> requestCompleter3;
    QCoro::Task<bool> waitForRequestCompleted1();
    QCoro::Task<bool> waitForRequestCompleted2();
    QCoro::Task<bool> waitForRequestCompleted3();
    QCoro::Task<bool> waitForRequestCompleted4();

Q_SIGNALS:
    void rendered();
    void searchTextChanged();
    /// BriskAppState.passwordBookID is set: the view shows the book password prompt.
    void passwordPromptRequested();
    /// The search field takes the keyboard focus with the caret at its end.
    void searchFocusRequested();

private:
    const ContactEntry *contactAt(int row) const;
    void setButtonPair(QColor &fill, QColor &text, bool active);

    ContactSelection m_selection;
    QString m_listTitle;
    QString m_searchText;
    bool m_sortPanelVisible = false;
    bool m_loading = true;
    std::vector<ContactEntry> m_fetchedContacts;
    ContactListModel *m_shown;
    ContactSearchModel *m_search;
    int m_fillIndex = 0;
    qint64 m_lastAddedContactID = 0;
    bool m_canAddContact = false;
    bool m_canEditContact = false;
    bool m_canRemoveContact = false;
    QList<SettingsRow> m_versionSettingRows;
    NavigationPanelModel *m_sidePanel;
    NavigationPanelModel *m_drawerPanel;
};

}
