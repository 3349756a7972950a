// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/custom_functions.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>

namespace vantrel {

bool searchResult(const QString &text, const QString &search)
{
    if (search.isEmpty())
        return true;
    // Both sides are lower-cased before the substring test, so "Anna Nowak" matches "NOW"; an
    // empty search was already accepted above, so every text matches it.
    return text.toLower().contains(search.toLower());
}

std::optional<qint64> getContactCID(const QJsonArray &records, qsizetype index)
{
    if (index < 0 || index >= records.size())
        throw std::out_of_range("record index " + std::to_string(index) + " is outside the " + std::to_string(records.size())
                                + " records");
    const QJsonValue record = records.at(index);
    // A null entry in the array is a record without a contact ID, not an error.
    if (record.isNull())
        return std::nullopt;
    if (!record.isObject())
        throw std::invalid_argument("record " + std::to_string(index) + " is not an object");
    const QJsonValue cid = record.toObject().value(QStringLiteral("cid"));
    // value() gives undefined when the object has no "cid" key; both that and an explicit null
    // mean no ID.
    if (cid.isUndefined() || cid.isNull())
        return std::nullopt;
    if (!cid.isString())
        throw std::invalid_argument("the cid of record " + std::to_string(index) + " is not text");
    // A decimal integer with an optional sign; surrounding white space is ignored.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = cid.toString().trimmed();
    bool ok = false;
    // toLongLong runs only on text that fits the pattern, so ok stays false for anything else and
    // also when the number overflows qint64: " 42 " parses to 42, while "4e2" reaches the throw
    // below.
    const qint64 value = decimal.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw std::invalid_argument("the cid \"" + cid.toString().left(40).toStdString() + "\" of record " + std::to_string(index)
                                    + " is not an integer");
    return value;
}

QString getEmailDomain(const QString &email)
{
    return email.section(QLatin1Char('@'), 1, 1);
}

CustomFunctions *CustomFunctions::create(QQmlEngine *, QJSEngine *)
{
    // Created on the first call and never deleted; C++ ownership stops the QML engine from
    // deleting the shared instance.
    static CustomFunctions *instance = new CustomFunctions;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

bool CustomFunctions::searchResult(const QString &text, const QString &search)
{
    return vantrel::searchResult(text, search);
}

QString CustomFunctions::getEmailDomain(const QString &email)
{
    return vantrel::getEmailDomain(email);
}

}
