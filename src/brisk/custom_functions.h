// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <stdexcept>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// True when `search` is empty or the lower-cased `text` contains the lower-cased `search`
/// (nothing trimmed, no folding of diacritics).
bool searchResult(const QString &text, const QString &search);

/// The contact ID of the imported record at `index`: nothing when the record is null or has no
/// (or a null) "cid"; otherwise its "cid" text parsed as a decimal integer.
/// Throws std::out_of_range when `index` is outside `records`, std::invalid_argument when the
/// record is not an object, "cid" is not text, or the text is not an integer.
std::optional<qint64> getContactCID(const QJsonArray &records, qsizetype index);

/// The part of `email` after its first "@" (up to a second "@", if any); "" without "@".
QString getEmailDomain(const QString &email);

/// The custom functions for the views: `CustomFunctions.searchResult(alias, text)`.
class CustomFunctions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static CustomFunctions *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE static bool searchResult(const QString &text, const QString &search);
    Q_INVOKABLE static QString getEmailDomain(const QString &email);

private:
    using QObject::QObject;
};

}
