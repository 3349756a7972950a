// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

// ---- Date and time -------------------------------------------------------------------------

/// Formats `dateTime` in `locale` ("pl", "en", ...). `format` is a date skeleton such as "yMMMd"
/// or "Hm" (the locale's own pattern for it is used), an explicit pattern such as "d MMM y", or
/// "relative" for a phrase like "5 minutes ago". An invalid (absent) `dateTime` gives "".
QString dateTimeFormat(const QString &format, const QDateTime &dateTime, const QString &locale);
/// The current local date and time.
QDateTime getCurrentTimestamp();

// ---- Opening URLs --------------------------------------------------------------------------

/// The desktop's URL handler. Tests install a fake with setUrlHandler().
class UrlHandler
{
public:
    virtual ~UrlHandler() = default;
    /// Hands `url` over; gives nothing once the handler accepted it, else the handler's error.
    virtual QCoro::Task<std::optional<QString>> open(const QUrl &url) = 0;
};

/// Runs `xdg-open URL` (no shell) and waits for it to accept the URL.
class XdgOpenUrlHandler : public UrlHandler
{
public:
    explicit XdgOpenUrlHandler(QString program = QStringLiteral("xdg-open"));
    QCoro::Task<std::optional<QString>> open(const QUrl &url) override;

private:
    QString m_program;
};

/// The handler launchURL() uses; `nullptr` restores xdg-open.
void setUrlHandler(std::shared_ptr<UrlHandler> handler);
std::shared_ptr<UrlHandler> urlHandler();

/// The failure of launchURL(): "Could not launch " + URL + ": " + the handler's error.
class LaunchUrlError : public std::runtime_error
{
public:
    explicit LaunchUrlError(const QString &message);
    QString message() const;
};

/// Parses `url` and hands it to the URL handler; throws LaunchUrlError when that fails.
QCoro::Task<void> launchURL(QString url);

// ---- JSON ----------------------------------------------------------------------------------

/// Evaluates a JSONPath expression ($, .name, ['name'], [n], [*], .*, ..name) on `response`.
/// No match gives null; one match its value (wrapped in a one-element array when `isForList` and it
/// is not an array); several matches the array of their values. A malformed path matches nothing.
QJsonValue getJsonField(const QJsonValue &response, const QString &path, bool isForList = false);

/// Null stays null; a number becomes a double for QMetaType::Double, an int for QMetaType::Int or
/// LongLong when that is exact; anything else is returned unchanged.
QVariant castToType(const QVariant &value, QMetaType type);

// ---- Texts ---------------------------------------------------------------------------------

/// `text` cut to `maxChars` characters followed by "…" when it is longer, else unchanged.
QString maybeHandleOverflow(const QString &text, int maxChars);

// ---- Layout and lists ----------------------------------------------------------------------

/// The flag for a window `width` logical pixels wide: below 479 phone, below 767 tablet,
/// below 991 tabletLandscape, else desktop.
bool responsiveVisibility(qreal width, bool phone = true, bool tablet = true, bool tabletLandscape = true, bool desktop = true);

/// `list` with `separator` between every two items.
template<typename T>
QList<T> divide(const QList<T> &list, const T &separator)
{
    QList<T> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(list.at(i));
    }
    return out;
}

/// The pairs (index, item) of `list` in order.
template<typename T>
QList<std::pair<qsizetype, T>> enumerate(const QList<T> &list)
{
    QList<std::pair<qsizetype, T>> out;
    out.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        out.append({i, list.at(i)});
    return out;
}

/// The items of `list` that are set, in order.
template<typename T>
QList<T> withoutNulls(const QList<std::optional<T>> &list)
{
    QList<T> out;
    for (const auto &item : list) {
        if (item)
            out.append(*item);
    }
    return out;
}
QVariantList withoutNulls(const QVariantList &list);

// ---- Liveness of a page --------------------------------------------------------------------

/// Applies `change` only while `page` still exists; returns whether it did. A page action checks its
/// model after every co_await this way, so a page closed meanwhile is never touched:
///
///     QPointer self(this);
///     const auto rows = co_await table.queryRows(...);
///     if (!safeSetState(self, [&] { m_rows = rows; Q_EMIT rowsChanged(); }))
///         co_return;
template<typename Page, typename Change>
bool safeSetState(const QPointer<Page> &page, Change &&change)
{
    if (page.isNull())
        return false;
    std::forward<Change>(change)();
    return true;
}

// ---- For the views -------------------------------------------------------------------------

/// The utilities the views call: `BriskUtil.responsiveVisibility(width, ...)`,
/// `BriskUtil.maybeHandleOverflow(text, 20)`, `BriskUtil.launchURL(url)`.
class BriskUtil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static BriskUtil *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static bool responsiveVisibility(qreal width, bool phone = true, bool tablet = true, bool tabletLandscape = true,
                                                 bool desktop = true);
    Q_INVOKABLE static QString maybeHandleOverflow(const QString &text, int maxChars);
    Q_INVOKABLE static QString dateTimeFormat(const QString &format, const QDateTime &dateTime, const QString &locale);
    /// Opens `url` with the desktop's handler; a failure is logged, as for any action.
    Q_INVOKABLE static void launchURL(const QString &url);

private:
    using QObject::QObject;
};

}
