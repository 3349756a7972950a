// SPDX-License-Identifier: GPL-3.0-or-later
// Fills and searches the contact list page model with a reply of N contacts, as the backend sends
// it, and prints the figures. Without arguments it runs itself once per size (1,000, 10,000 and
// 100,000), so that each size has its own peak resident memory.
//
//   bench_contact_list            all sizes, a table
//   bench_contact_list N          one size, one line
#include "pages/contact_list_page/contact_list_reader.h"
#include "pages/contact_list_page/contact_list_page_model.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace vantrel;

namespace {

const char *const kWords[] = {"Biuro", "Office", "Serwer", "Kraków", "Warszawa", "Laptop", "Kasa", "Magazyn",
                               "Recepcja", "Printer", "Gdańsk", "Łódź", "Support", "Dev", "Test", "VIP",
                               "Księgowość", "Sklep", "Home", "Studio"};

/// A reply body of contact_list_view for @p contacts contacts, ordered by alias: about a third of the
/// contacts carry one to three tags and so come in adjacent rows.
QByteArray makeReply(int contacts)
{
    QRandomGenerator random(20250205);
    struct Contact {
        QString alias;
        qint64 id;
    };
    std::vector<Contact> list;
    list.reserve(size_t(contacts));
    for (int i = 0; i < contacts; ++i) {
        const QString alias = QStringLiteral("%1 %2 %3")
                                  .arg(QString::fromUtf8(kWords[random.bounded(20)]),
                                       QString::fromUtf8(kWords[random.bounded(20)]))
                                  .arg(random.bounded(100000), 5, 10, QLatin1Char('0'));
        list.push_back({alias, i + 1});
    }
    std::sort(list.begin(), list.end(), [](const Contact &a, const Contact &b) { return a.alias < b.alias; });

    // Written out directly (as the server does), so that building the reply adds nothing to the
    // peak memory the figures report.
    QByteArray body;
    body.reserve(qsizetype(contacts) * 320);
    body.append('[');
    bool first = true;
    for (const Contact &c : list) {
        const int tags = random.bounded(3) == 0 ? 1 + random.bounded(3) : 0;
        for (int t = 0; t < std::max(tags, 1); ++t) {
            if (!first)
                body.append(',');
            first = false;
            body.append(QStringLiteral(R"({"id":%1,"user_id":"6f1c2a4e-2b7d-4e55-9a51-0d3c5e8f9a10","book_id":%2,)"
                                       R"("group_id":%3,"tag_id":%4,"cid":%5,"alias":"%6","avatar_url":%7,)"
                                       R"("favourite":%8,"hidden":false})")
                            .arg(c.id)
                            .arg(1 + c.id % 7)
                            .arg(c.id % 5 == 0 ? QString::number(100 + c.id % 3) : QStringLiteral("null"),
                                 tags ? QString::number(1000 + t) : QStringLiteral("null"))
                            .arg(100000000 + c.id * 7)
                            .arg(c.alias,
                                 c.id % 2 ? QStringLiteral("\"http://127.0.0.1:54321/storage/v1/object/public/avatar/img/default.png\"")
                                          : QStringLiteral("null"),
                                 c.id % 11 == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                            .toUtf8());
        }
    }
    body.append(']');
    return body;
}

void run(QCoro::Task<bool> task)
{
    QEventLoop loop;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await task;
        done = true;
        loop.quit();
    }();
    if (!done)
        loop.exec();
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// A window with a list view over the page's visible contacts, so the figures include what the
/// view does on every insertion and search.
std::unique_ptr<QQuickWindow> showList(QQmlEngine &engine, ContactListPageModel &page)
{
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 800; height: 900; visible: true
            property alias model: list.model
            ListView {
                id: list
                anchors.fill: parent
                delegate: Rectangle {
                    required property string cardAlias
                    required property string cidText
                    required property int position
                    width: ListView.view.width; height: 45
                    color: position % 2 ? "white" : "#f1f4f8"
                    Text { text: cardAlias + "  " + cidText; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        })",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        qFatal("%s", qPrintable(component.errorString()));
    window->setProperty("model", QVariant::fromValue(page.contacts()));
    return window;
}

int runOne(int contacts)
{
    const QByteArray body = makeReply(contacts);
    const qint64 replyRows = body.count("\"user_id\"");

    QQmlEngine engine;
    ContactListPageModel page;
    const std::unique_ptr<QQuickWindow> window = showList(engine, page);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    double firstRowsMs = -1;
    QObject::connect(page.contacts(), &QAbstractItemModel::rowsInserted, &page, [&] {
        if (firstRowsMs < 0)
            firstRowsMs = timer.nsecsElapsed() / 1e6;
    });

    // From the reply's text to the filled list, as the page's fetch and fill steps do it.
    timer.start();
    page.setFetchedContacts(decodeContactList(body));
    const double decodeMs = timer.nsecsElapsed() / 1e6;
    run(page.fillShownContacts());
    const double fillMs = timer.nsecsElapsed() / 1e6;
    const int shown = page.shownContacts()->size();

    // Typing "kra" one letter at a time, a few fresh searches, and clearing.
    const QStringList searches = {QStringLiteral("k"),     QStringLiteral("kr"),   QStringLiteral("kra"),
                                  QStringLiteral("vip 0"), QStringLiteral("łódź"), QStringLiteral("office"),
                                  QStringLiteral("zzz"),   QStringLiteral("99"),   QString()};
    double totalSearchMs = 0;
    double worstSearchMs = 0;
    double totalViewMs = 0;
    for (const QString &text : searches) {
        page.setSearchText(text);
        timer.restart();
        page.applySearch();
        const double ms = timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // the view lays out its new delegates
        totalViewMs += timer.nsecsElapsed() / 1e6 - ms;
        totalSearchMs += ms;
        worstSearchMs = std::max(worstSearchMs, ms);
    }

    std::printf("%d %lld %d %.1f %.1f %.1f %.2f %.2f %.2f %ld\n", contacts, static_cast<long long>(replyRows), shown,
                decodeMs, firstRowsMs, fillMs, totalSearchMs / searches.size(), worstSearchMs,
                totalViewMs / searches.size(), peakRssKiB());
    return 0;
}

int runAll(const QString &self)
{
    QTextStream out(stdout);
    out << "contacts | reply rows | listed | decoded ms | first rows shown ms | filled ms | search ms (mean) | "
           "search ms (worst) | view update ms (mean) | peak RSS MiB\n";
    out << "---|---|---|---|---|---|---|---|---|---\n";
    for (int contacts : {1000, 10000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QString::number(contacts)});
        child.waitForFinished(-1);
        const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (child.exitCode() != 0 || f.size() < 10) {
            out << contacts << " | failed\n";
            continue;
        }
        out << f[0] << " | " << f[1] << " | " << f[2] << " | " << f[3] << " | " << f[4] << " | " << f[5] << " | " << f[6]
            << " | " << f[7] << " | " << f[8] << " | " << QString::number(f[9].trimmed().toLong() / 1024.0, 'f', 1) << "\n";
        out.flush();
    }
    return 0;
}

}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc > 1)
        return runOne(QString::fromLatin1(argv[1]).toInt());
    return runAll(QCoreApplication::applicationFilePath());
}
