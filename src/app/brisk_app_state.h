// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/key_value_store.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// Presentation of the contact list.
namespace ViewType {
Q_NAMESPACE
QML_ELEMENT
enum Value { card, list, grid };
Q_ENUM_NS(Value)
/// "ViewType.card".
QString text(Value value);
}

/// Sort column of the contact list.
namespace SortField {
Q_NAMESPACE
QML_ELEMENT
enum Value { alias, cid };
Q_ENUM_NS(Value)
/// "SortField.alias".
QString text(Value value);
}

/// Sort direction of the contact list.
namespace SortOrder {
Q_NAMESPACE
QML_ELEMENT
enum Value { ASC, DESC };
Q_ENUM_NS(Value)
/// "SortOrder.ASC".
QString text(Value value);
}

/// The one application state object that pages share. Pages hand ids to each other through it
/// (the opened page reads them when it starts), and it keeps the contact list's selection and sort
/// and the three persisted preferences.
///
/// It never notifies: a page copies what it needs when it starts. Its properties are readable and
/// writable from QML, but do not bind to them.
class BriskAppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(vantrel::ViewType::Value viewType MEMBER viewType)
    Q_PROPERTY(vantrel::SortField::Value sortField MEMBER sortField)
    Q_PROPERTY(QColor cardViewButtonFillColor MEMBER cardViewButtonFillColor)
    Q_PROPERTY(QColor cardViewButtonTextColor MEMBER cardViewButtonTextColor)
    Q_PROPERTY(QColor listViewButtonFillColor MEMBER listViewButtonFillColor)
    Q_PROPERTY(QColor listViewButtonTextColor MEMBER listViewButtonTextColor)
    Q_PROPERTY(QColor gridViewButtonFillColor MEMBER gridViewButtonFillColor)
    Q_PROPERTY(QColor gridViewButtonTextColor MEMBER gridViewButtonTextColor)
    Q_PROPERTY(QColor nameAscSortButtonFillColor MEMBER nameAscSortButtonFillColor)
    Q_PROPERTY(QColor nameAscSortButtonTextColor MEMBER nameAscSortButtonTextColor)
    Q_PROPERTY(QColor cidAscSortButtonFillColor MEMBER cidAscSortButtonFillColor)
    Q_PROPERTY(QColor cidAscSortButtonTextColor MEMBER cidAscSortButtonTextColor)
    Q_PROPERTY(vantrel::SortOrder::Value sortOrder MEMBER sortOrder)
    Q_PROPERTY(QColor nameDescSortButtonFillColor MEMBER nameDescSortButtonFillColor)
    Q_PROPERTY(QColor nameDescSortButtonTextColor MEMBER nameDescSortButtonTextColor)
    Q_PROPERTY(QColor cidDescSortButtonFillColor MEMBER cidDescSortButtonFillColor)
    Q_PROPERTY(QColor cidDescSortButtonTextColor MEMBER cidDescSortButtonTextColor)
    Q_PROPERTY(QList<int> unlockedBookIDs MEMBER unlockedBookIDs)
    Q_PROPERTY(int listBookID MEMBER listBookID)
    Q_PROPERTY(int listGroupID MEMBER listGroupID)
    Q_PROPERTY(int listTagID MEMBER listTagID)
    Q_PROPERTY(bool listFavourites MEMBER listFavourites)
    Q_PROPERTY(QString listTitle MEMBER listTitle)
    Q_PROPERTY(bool listShared MEMBER listShared)
    Q_PROPERTY(QString shareUserID MEMBER shareUserID)
    Q_PROPERTY(int bookID MEMBER bookID)
    Q_PROPERTY(int groupID MEMBER groupID)
    Q_PROPERTY(int contactID MEMBER contactID)
    Q_PROPERTY(int tagID MEMBER tagID)
    Q_PROPERTY(int passwordBookID MEMBER passwordBookID)
    Q_PROPERTY(QString connectionUrlPrefix READ connectionUrlPrefix WRITE setConnectionUrlPrefix)
    Q_PROPERTY(QString theme READ theme WRITE setTheme)
    Q_PROPERTY(QString lang READ lang WRITE setLang)
    Q_PROPERTY(bool updateNoticeDismissed MEMBER updateNoticeDismissed)

public:
    static inline const QString kThemeKey = QStringLiteral("brisk_theme");
    static inline const QString kLangKey = QStringLiteral("brisk_lang");
    static inline const QString kConnectionUrlPrefixKey = QStringLiteral("brisk_connectionUrlPrefix");

    /// The process-wide state, created with its defaults on first use.
    static BriskAppState *instance();
    static BriskAppState *create(QQmlEngine *, QJSEngine *);

    /// Keeps `store` in `prefs` and loads theme, lang and connectionUrlPrefix from it, each on its
    /// own: an absent or damaged entry leaves that field at its default.
    void initializePersistedState(std::shared_ptr<KeyValueStore> store = KeyValueStore::shared());

    QString connectionUrlPrefix() const { return m_connectionUrlPrefix; }
    QString theme() const { return m_theme; }
    QString lang() const { return m_lang; }
    /// These three also write the new value to the store (failures are not reported).
    void setConnectionUrlPrefix(const QString &value);
    void setTheme(const QString &value);
    void setLang(const QString &value);

    /// The list selection is always written as a whole.
    Q_INVOKABLE void setListSelection(int bookID, int groupID, int tagID, bool favourites, const QString &title, bool shared);

    std::shared_ptr<KeyValueStore> prefs;
    ViewType::Value viewType = ViewType::card;
    SortField::Value sortField = SortField::alias;
    QColor cardViewButtonFillColor = Qt::transparent;
    QColor cardViewButtonTextColor = Qt::transparent;
    QColor listViewButtonFillColor = Qt::transparent;
    QColor listViewButtonTextColor = Qt::transparent;
    QColor gridViewButtonFillColor = Qt::transparent;
    QColor gridViewButtonTextColor = Qt::transparent;
    QColor nameAscSortButtonFillColor = Qt::transparent;
    QColor nameAscSortButtonTextColor = Qt::transparent;
    QColor cidAscSortButtonFillColor = Qt::transparent;
    QColor cidAscSortButtonTextColor = Qt::transparent;
    SortOrder::Value sortOrder = SortOrder::ASC;
    QColor nameDescSortButtonFillColor = Qt::transparent;
    QColor nameDescSortButtonTextColor = Qt::transparent;
    QColor cidDescSortButtonFillColor = Qt::transparent;
    QColor cidDescSortButtonTextColor = Qt::transparent;
    QList<int> unlockedBookIDs;
    int listBookID = 0;
    int listGroupID = 0;
    int listTagID = 0;
    bool listFavourites = false;
    QString listTitle = QStringLiteral("Wszystkie kontakty");
    bool listShared = false;
    QString shareUserID;
    int bookID = 0;
    int groupID = 0;
    int contactID = 0;
    int tagID = 0;
    int passwordBookID = 0;
    bool updateNoticeDismissed = false;

    /// A fresh state with the defaults, for tests; the program uses instance().
    BriskAppState() = default;

private:
    void store(const QString &key, const QString &value);

    QString m_connectionUrlPrefix;
    QString m_theme = QStringLiteral("system");
    QString m_lang = QStringLiteral("pl");
};

}
