// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pages/contact_list_page/contact_entry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vantrel {

/// The contacts of the current selection, one entry per contact, in the order of the query.
/// Entries are only ever appended (in batches, while the page fills) or all cleared.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the contact list page")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CidRole,
        CidTextRole,
        AliasRole,
        CardAliasRole,
        ThumbnailAliasRole,
        AvatarUrlRole,
        FavouriteRole,
        PositionRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Appends a batch of entries with one insertion notice.
    void append(std::vector<ContactEntry> &&entries);
    void clear();

    int size() const { return int(m_entries.size()); }
    const ContactEntry &entry(int row) const { return m_entries[size_t(row)]; }
    /// The alias in lower case, as the search compares it.
    const QString &foldedAlias(int row) const { return m_foldedAliases[size_t(row)]; }

private:
    std::vector<ContactEntry> m_entries;
    std::vector<QString> m_foldedAliases;
};

}
