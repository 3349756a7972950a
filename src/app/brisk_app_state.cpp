// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/brisk_app_state.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QQmlEngine>

// Warnings from _safeInit go to this category, so logging rules can filter them by its name.
Q_LOGGING_CATEGORY(lcAppState, "vantrel.appstate")

namespace vantrel {

namespace {

template<typename Enum>
QString enumText(const char *typeName, Enum value)
{
    // valueToKey gives a null pointer for a number outside the enum, which leaves the result as
    // just "ViewType.".
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    return QString::fromLatin1(typeName) + QLatin1Char('.') + QString::fromLatin1(meta.valueToKey(value));
}

/// Runs one loading step; a failure leaves its field at the default and does not stop the next step.
template<typename Step>
void _safeInit(const char *what, Step &&step)
{
    // Only std::exception is caught; anything else thrown by a step still leaves
    // initializePersistedState.
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcAppState) << "keeping the default of" << what << "-" << e.what();
    }
}

}

QString ViewType::text(Value value)
{
    return enumText("ViewType", value);
}

QString SortField::text(Value value)
{
    return enumText("SortField", value);
}

QString SortOrder::text(Value value)
{
    return enumText("SortOrder", value);
}

BriskAppState *BriskAppState::instance()
{
    // Made on the first call and never deleted, so QML and C++ code all share this one object.
    static BriskAppState *state = new BriskAppState;
    return state;
}

BriskAppState *BriskAppState::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership stops the QML engine from deleting the object when the engine is destroyed.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void BriskAppState::initializePersistedState(std::shared_ptr<KeyValueStore> store)
{
    // Stored before the steps run because each lambda reads the store through this->prefs.
    prefs = std::move(store);
    _safeInit("theme", [this] {
        // A missing key leaves the default in place, for the theme "system".
        if (const auto value = prefs->getString(kThemeKey))
            m_theme = *value;
    });
    _safeInit("lang", [this] {
        if (const auto value = prefs->getString(kLangKey))
            m_lang = *value;
    });
    _safeInit("connectionUrlPrefix", [this] {
        if (const auto value = prefs->getString(kConnectionUrlPrefixKey))
            m_connectionUrlPrefix = *value;
    });
}

void BriskAppState::setConnectionUrlPrefix(const QString &value)
{
    m_connectionUrlPrefix = value;
    store(kConnectionUrlPrefixKey, value);
}

void BriskAppState::setTheme(const QString &value)
{
    m_theme = value;
    store(kThemeKey, value);
}

void BriskAppState::setLang(const QString &value)
{
    m_lang = value;
    store(kLangKey, value);
}

void BriskAppState::setListSelection(int bookID, int groupID, int tagID, bool favourites, const QString &title, bool shared)
{
    listBookID = bookID;
    listGroupID = groupID;
    listTagID = tagID;
    listFavourites = favourites;
    listTitle = title;
    listShared = shared;
}

void BriskAppState::store(const QString &key, const QString &value)
{
    // Before initializePersistedState has run, prefs is null and the setters change only memory.
    if (prefs)
        prefs->setString(key, value);
}

}
