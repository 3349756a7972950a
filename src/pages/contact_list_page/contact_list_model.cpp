// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_list_model.h"

#include "pages/contact_list_page/contact_texts.h"

namespace vantrel {

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : size();
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex turns away indexes of other models, out-of-range rows and child indexes, so
    // entry() below only gets rows that exist.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactEntry &e = entry(index.row());
    switch (role) {
    case IdRole:
        return e.id;
    case CidRole:
        // A contact without a cid gives an invalid variant, which QML sees as undefined.
        return e.cid ? QVariant(*e.cid) : QVariant();
    case CidTextRole:
        return contactCidText(e);
    // DisplayRole and AliasRole return the same text, so a default delegate shows the alias.
    case Qt::DisplayRole:
    case AliasRole:
        return e.alias;
    case CardAliasRole:
        return contactAliasText(e, kCardAliasLength);
    case ThumbnailAliasRole:
        return contactAliasText(e, kThumbnailAliasLength);
    case AvatarUrlRole:
        return e.avatarUrl;
    case FavouriteRole:
        return e.favourite;
    case PositionRole:
        return index.row();
    }
    return {};
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {
        {IdRole, "contactId"},
        {CidRole, "cid"},
        {CidTextRole, "cidText"},
        {AliasRole, "alias"},
        {CardAliasRole, "cardAlias"},
        {ThumbnailAliasRole, "thumbnailAlias"},
        {AvatarUrlRole, "avatarUrl"},
        {FavouriteRole, "favourite"},
        {PositionRole, "position"},
    };
}

// An empty batch emits nothing, since beginInsertRows with last below first would be an invalid
// range. Example: appending 3 entries to a model of 10 rows announces rows 10 to 12.
void ContactListModel::append(std::vector<ContactEntry> &&entries)
{
    if (entries.empty())
        return;
    const int first = size();
    beginInsertRows({}, first, first + int(entries.size()) - 1);
    for (ContactEntry &e : entries) {
        // The folded alias is pushed alongside each entry, so both vectors keep the same length
        // and foldedAlias(row) matches entry(row).
        m_foldedAliases.push_back(e.alias.toLower());
        m_entries.push_back(std::move(e));
    }
    endInsertRows();
}

void ContactListModel::clear()
{
    // An empty model is not reset, which spares the views a needless rebuild.
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    m_foldedAliases.clear();
    endResetModel();
}

}
