// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_search_model.h"

#include "pages/contact_list_page/contact_list_model.h"

#include <algorithm>
#include <numeric>

namespace vantrel {

ContactSearchModel::ContactSearchModel(ContactListModel *source, QObject *parent)
    : QAbstractProxyModel(parent)
    , m_contacts(source)
{
    setSourceModel(source);
    connect(source, &QAbstractItemModel::rowsInserted, this, &ContactSearchModel::onSourceRowsInserted);
    // A source reset is bracketed by this model's own reset, with rebuild run before
    // endResetModel, so views never see rows mapped to the old source.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ContactSearchModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
        Q_EMIT countChanged();
    });
    rebuild();
}

void ContactSearchModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    const QString folded = text.toLower();
    // A longer text that contains the previous one can only narrow the list.
    const bool narrowing = folded.contains(m_foldedSearch);
    m_searchText = text;
    m_foldedSearch = folded;

    beginResetModel();
    if (narrowing) {
        // removeIf keeps the remaining rows in their ascending order.
        m_rows.removeIf([this](int row) { return !matches(row); });
    } else {
        rebuild();
    }
    endResetModel();
    Q_EMIT countChanged();
}

bool ContactSearchModel::matches(int sourceRow) const
{
    // An empty search matches every row; otherwise the folded search must occur in the row's
    // folded alias.
    return m_foldedSearch.isEmpty() || m_contacts->foldedAlias(sourceRow).contains(m_foldedSearch);
}

void ContactSearchModel::rebuild()
{
    m_rows.clear();
    const int n = m_contacts->size();
    // With an empty search the rows are 0 to n-1, and matches is never called.
    if (m_foldedSearch.isEmpty()) {
        m_rows.resize(n);
        std::iota(m_rows.begin(), m_rows.end(), 0);
        return;
    }
    for (int row = 0; row < n; ++row)
        if (matches(row))
            m_rows.append(row);
}

void ContactSearchModel::onSourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    // The source is treated as a flat list, so child inserts are ignored.
    if (parent.isValid())
        return;
    QList<int> added;
    for (int row = first; row <= last; ++row)
        if (matches(row))
            added.append(row);
    if (added.isEmpty())
        return;
    // Matching new rows are appended at the end of the proxy, in source order.
    const int start = int(m_rows.size());
    beginInsertRows({}, start, start + int(added.size()) - 1);
    m_rows.append(added);
    endInsertRows();
    Q_EMIT countChanged();
}

int ContactSearchModel::sourceRow(int row) const
{
    // Returns -1 for an out-of-range row.
    return row >= 0 && row < m_rows.size() ? m_rows[row] : -1;
}

QModelIndex ContactSearchModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_rows.size())
        return {};
    return createIndex(row, column);
}

QModelIndex ContactSearchModel::parent(const QModelIndex &) const
{
    return {};
}

int ContactSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContactSearchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QModelIndex ContactSearchModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= m_rows.size())
        return {};
    return m_contacts->index(m_rows[proxyIndex.row()], 0);
}

QModelIndex ContactSearchModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // lower_bound relies on m_rows being ascending. rebuild and removeIf keep source order, and
    // appended rows keep it when they come after the existing ones.
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), sourceIndex.row());
    if (it == m_rows.cend() || *it != sourceIndex.row())
        return {};
    return index(int(it - m_rows.cbegin()), 0);
}

}
