// SPDX-License-Identifier: GPL-3.0-or-later
// The contact list's own filtering: which fetched rows become entries, and what the search shows.
#include "pages/contact_list_page/contact_entry.h"
#include "pages/contact_list_page/contact_list_model.h"
#include "pages/contact_list_page/contact_search_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

namespace {

// Builds one fetched row. cid is 1000 plus id, so every row has one until a test resets it. A
// contact with several tags is written as several rows sharing its id, one per tag.
ContactEntry row(qint64 id, QString alias, qint64 book, qint64 group, qint64 tag, bool favourite = false,
                 bool hidden = false)
{
    ContactEntry e;
    e.id = id;
    e.cid = 1000 + id;
    e.alias = std::move(alias);
    e.bookId = book;
    e.groupId = group;
    e.tagId = tag;
    e.favourite = favourite;
    e.hidden = hidden;
    return e;
}

// Feeds rows to one ContactFillFilter in order and keeps the ids it takes. The filter remembers
// earlier rows between take calls, which the deduplication rows depend on, so each pass builds a
// fresh filter.
QList<qint64> fill(const QList<ContactEntry> &rows, const ContactSelection &selection)
{
    ContactFillFilter filter(selection);
    QList<qint64> ids;
    for (const ContactEntry &e : rows)
        if (filter.take(e))
            ids.append(e.id);
    return ids;
}

// Reads AliasRole of every row the search model shows, in display order.
QStringList visibleAliases(const ContactSearchModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.index(r, 0).data(ContactListModel::AliasRole).toString());
    return out;
}

// Numbers the entries from 1 and puts them all in book 1, with no group or tag.
std::vector<ContactEntry> entries(std::initializer_list<QString> aliases)
{
    std::vector<ContactEntry> out;
    qint64 id = 1;
    for (const QString &a : aliases)
        out.push_back(row(id++, a, 1, 0, 0));
    return out;
}

}

class TestContactListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selection_data()
    {
        // Fixture: contact 1 (book 1, group 10, tags 100+101, favourite), contact 2 (book 1, no group,
        // tag 100, hidden), contact 3 (book 2, group 20, no tag), contact 4 (book 2, favourite, hidden).
        QTest::addColumn<ContactSelection>("selection");
        QTest::addColumn<QList<qint64>>("expected");
        // Contact 1 comes from two rows yet appears once.
        QTest::newRow("all contacts") << ContactSelection{} << QList<qint64>{1, 2, 3, 4};
        // With the fourth field set, only favourites 1 and 4 pass, even though the group field
        // alone would pick contact 3.
        QTest::newRow("favourites win over everything") << ContactSelection{2, 20, 101, true, false}
                                                        << QList<qint64>{1, 4};
        // Tag 100 picks contacts 1 and 2; if group 20 or book 2 applied, contact 3 would be in.
        QTest::newRow("tag before group and book") << ContactSelection{2, 20, 100, false, false}
                                                   << QList<qint64>{1, 2};
        // Group 20 overrides book 1, so the result is contact 3, which sits in book 2.
        QTest::newRow("group before book") << ContactSelection{1, 20, 0, false, false} << QList<qint64>{3};
        QTest::newRow("book") << ContactSelection{1, 0, 0, false, false} << QList<qint64>{1, 2};
        // The fifth field drops hidden contact 2 from what book 1 gives in the row above.
        QTest::newRow("shared book leaves hidden out") << ContactSelection{1, 0, 0, false, true}
                                                       << QList<qint64>{1};
        QTest::newRow("shared favourites leave hidden out") << ContactSelection{0, 0, 0, true, true}
                                                            << QList<qint64>{1};
    }
    void selection()
    {
        QFETCH(ContactSelection, selection);
        QFETCH(QList<qint64>, expected);
        // Contact 1 has two adjacent rows, one per tag.
        const QList<ContactEntry> rows{
            row(1, "a", 1, 10, 100, true), row(1, "a", 1, 10, 101, true), row(2, "b", 1, 0, 100, false, true),
            row(3, "c", 2, 20, 0),        row(4, "d", 2, 0, 0, true, true),
        };
        QCOMPARE(fill(rows, selection), expected);
    }

    // Only neighbouring accepted rows with one id merge. The interleaved row keeps 1, 2, 1, 2, so
    // the filter compares each row with the last one taken rather than with all earlier ones, and
    // equal aliases are no key.
    void deduplication_data()
    {
        QTest::addColumn<QList<ContactEntry>>("rows");
        QTest::addColumn<ContactSelection>("selection");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("three tags, adjacent rows")
            << QList<ContactEntry>{row(7, "x", 1, 0, 1), row(7, "x", 1, 0, 2), row(7, "x", 1, 0, 3)}
            << ContactSelection{} << QList<qint64>{7};
        QTest::newRow("same alias, interleaved A B A B")
            << QList<ContactEntry>{row(1, "s", 1, 0, 1), row(2, "s", 1, 0, 1), row(1, "s", 1, 0, 2),
                                   row(2, "s", 1, 0, 2)}
            << ContactSelection{} << QList<qint64>{1, 2, 1, 2};
        // A row outside the selection between two rows of one contact does not split them.
        QTest::newRow("rows outside the selection do not count")
            << QList<ContactEntry>{row(1, "s", 1, 0, 1), row(2, "s", 2, 0, 1), row(1, "s", 1, 0, 2)}
            << ContactSelection{1, 0, 0, false, false} << QList<qint64>{1};
        // Contact 2's row is hidden, so with the fifth field set it is rejected, and contact 1's
        // rows still count as neighbours.
        QTest::newRow("a hidden row in a shared book does not split them")
            << QList<ContactEntry>{row(1, "s", 1, 0, 1), row(2, "s", 1, 0, 1, false, true), row(1, "s", 1, 0, 2)}
            << ContactSelection{1, 0, 0, false, true} << QList<qint64>{1};
    }
    void deduplication()
    {
        QFETCH(QList<ContactEntry>, rows);
        QFETCH(ContactSelection, selection);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(fill(rows, selection), expected);
    }

    void searchIsCaseInsensitiveSubstring()
    {
        ContactListModel contacts;
        contacts.append(entries({"VIP office", "Vip home", "print server", "ViP", "", "ząb"}));
        ContactSearchModel search(&contacts);
        QCOMPARE(search.rowCount(), 6);

        // Matching is a case-insensitive substring test on the alias. The trailing space in the
        // second search is kept, so ViP, which ends right after the match, drops out. Ą finds ząb
        // through case, while a plain a does not match ą.
        search.setSearchText("vip");
        QCOMPARE(visibleAliases(search), (QStringList{"VIP office", "Vip home", "ViP"}));
        search.setSearchText("vip ");
        QCOMPARE(visibleAliases(search), (QStringList{"VIP office", "Vip home"}));
        search.setSearchText("Ą");
        QCOMPARE(visibleAliases(search), (QStringList{"ząb"}));
        search.setSearchText("a");   // no folding of diacritics
        QCOMPARE(visibleAliases(search), QStringList{});
        search.setSearchText("");    // a contact without alias shows only now
        QCOMPARE(search.rowCount(), 6);
    }

    // PositionRole reports the row in the source model, so the matches alpha, alpine and alps give
    // 0, 2 and 4. sourceRow and mapFromSource translate in both directions, and gamma, which is
    // filtered out, maps to an invalid index.
    void visibleRowsKeepTheirPosition()
    {
        ContactListModel contacts;
        contacts.append(entries({"alpha", "beta", "alpine", "gamma", "alps"}));
        ContactSearchModel search(&contacts);
        search.setSearchText("al");
        QList<int> positions;
        for (int r = 0; r < search.rowCount(); ++r)
            positions.append(search.index(r, 0).data(ContactListModel::PositionRole).toInt());
        QCOMPARE(positions, (QList<int>{0, 2, 4}));
        QCOMPARE(search.sourceRow(1), 2);
        QCOMPARE(search.mapFromSource(contacts.index(3, 0)), QModelIndex());
        QCOMPARE(search.mapFromSource(contacts.index(4, 0)).row(), 2);
    }

    void appendedBatchesAreSearched()
    {
        ContactListModel contacts;
        ContactSearchModel search(&contacts);
        search.setSearchText("pc");
        // Each appended batch that holds a match inserts its rows into the search model in one
        // step, so the two batches give two rowsInserted signals.
        QSignalSpy inserted(&search, &QAbstractItemModel::rowsInserted);
        contacts.append(entries({"Office PC", "printer"}));
        contacts.append(entries({"laptop", "pc2"}));
        QCOMPARE(visibleAliases(search), (QStringList{"Office PC", "pc2"}));
        QCOMPARE(inserted.count(), 2);
        // Clearing the source empties the search model too.
        contacts.clear();
        QCOMPARE(search.rowCount(), 0);
    }

    // The card text keeps up to 100 characters and the thumbnail up to 10, and any cut text gets a
    // trailing …. An eleven-character alias keeps its first ten characters plus …, and an empty
    // alias shows the word alias.
    void cutTexts_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("thumbnail");
        const QString hundred(100, 'a');
        QTest::newRow("empty alias") << QString() << "alias" << "alias";
        QTest::newRow("ten characters") << "0123456789" << "0123456789" << "0123456789";
        QTest::newRow("eleven characters") << "0123456789X" << "0123456789X" << QString("0123456789…");
        QTest::newRow("hundred characters") << hundred << hundred << QString(10, 'a') + "…";
        QTest::newRow("hundred and one") << hundred + "b" << hundred + "…" << QString(10, 'a') + "…";
    }
    void cutTexts()
    {
        QFETCH(QString, alias);
        QFETCH(QString, card);
        QFETCH(QString, thumbnail);
        ContactListModel contacts;
        std::vector<ContactEntry> one{row(1, alias, 1, 0, 0)};
        // Without a cid, CidTextRole shows ID instead of a number.
        one[0].cid.reset();
        contacts.append(std::move(one));
        const QModelIndex i = contacts.index(0, 0);
        QCOMPARE(i.data(ContactListModel::CardAliasRole).toString(), card);
        QCOMPARE(i.data(ContactListModel::ThumbnailAliasRole).toString(), thumbnail);
        QCOMPARE(i.data(ContactListModel::CidTextRole).toString(), QString("ID"));
    }
};

QTEST_GUILESS_MAIN(TestContactListModel)
#include "test_contact_list_model.moc"
