// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractProxyModel>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

class ContactListModel;

/// The visible part of a ContactListModel: the entries whose alias matches the search text.
/// Keeps the source order and the source position of each entry (for the alternating rows).
/// A change of the search text narrows or widens the list in memory; nothing is queried.
class ContactSearchModel : public QAbstractProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the contact list page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    explicit ContactSearchModel(ContactListModel *source, QObject *parent = nullptr);

    /// Shows only the entries whose alias, lower-cased, contains \a text lower-cased;
    /// an empty text shows every entry.
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }

    /// Position in the source model of the visible entry at \a row, or -1.
    Q_INVOKABLE int sourceRow(int row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

Q_SIGNALS:
    void countChanged();

private:
    bool matches(int sourceRow) const;
    void rebuild();
    void onSourceRowsInserted(const QModelIndex &parent, int first, int last);

    ContactListModel *m_contacts;
    QString m_searchText;
    QString m_foldedSearch;
    QList<int> m_rows;
};

}
