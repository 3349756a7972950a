// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vantrel {

/// One row of contact_list_view as the contact list keeps it: the columns it shows or filters on.
/// Missing ids (no group, no tag) are 0; database ids are always positive.
struct ContactEntry {
    qint64 id = 0;
    std::optional<qint64> cid;
    qint64 bookId = 0;
    qint64 groupId = 0;
    qint64 tagId = 0;
    QString alias;
    QString avatarUrl;
    bool favourite = false;
    bool hidden = false;
};

/// The list selection of the contact list page, as stored by the panel entries.
struct ContactSelection {
    qint64 bookId = 0;
    qint64 groupId = 0;
    qint64 tagId = 0;
    bool favourites = false;
    bool shared = false;

    /// Whether a row belongs to the selection: only the first filter that is set is tested,
    /// in the order favourites, tag, group, book.
    bool includes(const ContactEntry &entry) const;
};

/// Walks the fetched rows in order and decides which become entries of the shown list.
/// Rows of one contact give one entry while they are adjacent among the rows that belong;
/// hidden contacts are left out of a shared selection.
class ContactFillFilter
{
public:
    explicit ContactFillFilter(const ContactSelection &selection) : m_selection(selection) {}

    /// True when the row is to be appended; remembers it as the last appended contact.
    bool take(const ContactEntry &entry);

    qint64 lastAddedContactID() const { return m_lastAddedContactID; }

private:
    ContactSelection m_selection;
    qint64 m_lastAddedContactID = 0;
};

}
