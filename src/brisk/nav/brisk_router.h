// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_route.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vantrel {

/// One page on the navigation stack. Every push makes a new entry (and so a new page instance);
/// `key` tells instances apart.
struct BriskPageEntry {
    quint64 key = 0;
    QString routeName; ///< empty when the location matches no route (fallback page)
    QString location;  ///< path with its query
    QString pageName;  ///< the page shown: loginPage, contactListPage, ...
};

/// The window's router: resolves locations to pages through the sign-in guard and keeps the page
/// stack. A QML StackView (RouterView.qml) mirrors the stack through pagesChanged().
class BriskRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString location READ location NOTIFY stackChanged)
    Q_PROPERTY(QString currentPage READ currentPage NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

public:
    /// Builds a router over @p notifier with the initial location "/". The first router built
    /// becomes instance() until it is destroyed.
    explicit BriskRouter(AppStateNotifier *notifier, QObject *parent = nullptr);
    ~BriskRouter() override;

    /// The window's router (built over AppStateNotifier::instance() on first use).
    static BriskRouter *instance();
    static BriskRouter *create(QQmlEngine *, QJSEngine *);

    AppStateNotifier *notifier() const { return m_notifier; }

    /// Replaces the whole stack by the page of @p location (after the guard).
    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE void goNamed(const QString &name);
    /// Puts a new instance of the page of @p location on top (after the guard).
    Q_INVOKABLE void push(const QString &location);
    Q_INVOKABLE void pushNamed(const QString &name);
    Q_INVOKABLE bool canPop() const;
    Q_INVOKABLE void pop();
    /// Closes the current page when there is one below it, else goes to "/".
    Q_INVOKABLE void safePop();
    /// goNamed() while the asking page is still shown and no sign-in redirect is pending.
    Q_INVOKABLE void goNamedAuth(const QString &name, bool mounted = true);
    /// pushNamed() under the same condition as goNamedAuth().
    Q_INVOKABLE void pushNamedAuth(const QString &name, bool mounted = true);
    /// Re-runs the guard for the current location and rebuilds pages whose choice changed.
    Q_INVOKABLE void refresh();

    QString location() const;
    QString currentPage() const;
    int depth() const { return int(m_stack.size()); }
    const QList<BriskPageEntry> &stack() const { return m_stack; }

    /// The pages the view shows, bottom first: {key, page, route, location, url} maps. Empty while
    /// no user value has arrived (only the splash image is shown then).
    Q_INVOKABLE QVariantList pages() const;

Q_SIGNALS:
    void stackChanged();
    /// The view keeps its first @p kept pages and puts @p added (as in pages()) on top of them.
    void pagesChanged(int kept, const QVariantList &added);

private:
    std::optional<QString> guardOnce(const QString &location);
    QString redirect(const QString &location);
    BriskPageEntry makeEntry(const QString &location);
    QString pageFor(const QString &routeName) const;
    void scheduleRefresh();
    void publish();

    QPointer<AppStateNotifier> m_notifier;
    QList<BriskPageEntry> m_stack;
    QList<quint64> m_shownKeys;
    quint64 m_nextKey = 1;
    bool m_refreshQueued = false;
};

}
