// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/key_value_store.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QVariantAnimation;

namespace vantrel {

/// The window's theme mode: follow the platform, or always light or dark.
namespace ThemeMode {
Q_NAMESPACE
QML_ELEMENT
enum Value { system, light, dark };
Q_ENUM_NS(Value)
}

/// The colour roles of one appearance.
struct BriskColors
{
    QColor primary;
    QColor secondary;
    QColor primaryText;
    QColor secondaryText;
    QColor primaryBackground;
    QColor secondaryBackground;
    QColor accent1;
    QColor accent3;
    QColor accent4;
    QColor error;
    QColor info;

    static BriskColors light();
    static BriskColors dark();
    /// The colours `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`).
    static BriskColors blend(const BriskColors &from, const BriskColors &to, qreal t);
};

/// What `BriskTextStyle::override` changes; unset fields keep the base style's value.
struct TextStyleOverride
{
    std::optional<QColor> color;
    std::optional<qreal> fontSize;
    std::optional<int> fontWeight;
    std::optional<int> decoration; ///< a combination of BriskTextStyle::Decoration
};

/// A text style: family, size (pixels), weight, colour, letter spacing, italic and decoration.
class BriskTextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(briskTextStyle)
    Q_PROPERTY(QFont font READ font)
    Q_PROPERTY(QColor color READ color)
    Q_PROPERTY(QString fontFamily READ fontFamily)
    Q_PROPERTY(qreal fontSize READ fontSize)
    Q_PROPERTY(int fontWeight READ fontWeight)

public:
    enum Decoration { None = 0, Underline = 1, LineThrough = 2, Overline = 4 };
    Q_ENUM(Decoration)

    BriskTextStyle() = default;
    BriskTextStyle(const QString &family, qreal size, int weight, const QColor &color);

    QFont font() const;
    QColor color() const { return m_color; }
    QString fontFamily() const { return m_family; }
    qreal fontSize() const { return m_size; }
    int fontWeight() const { return m_weight; }
    bool italic() const { return m_italic; }
    int decoration() const { return m_decoration; }
    /// The letter spacing in pixels, or nothing for the font's own spacing.
    std::optional<qreal> letterSpacing() const { return m_letterSpacing; }

    /// A style of `family` with the given colour, size, weight and decoration, or the base style's
    /// where not given; letter spacing 0, the base style's italic, decoration none unless given.
    BriskTextStyle override(const QString &family, const TextStyleOverride &changes) const;
    Q_INVOKABLE vantrel::BriskTextStyle override(const QString &family) const;
    /// From QML: `style.override("Plus Jakarta Sans", {color: ..., fontSize: 16, fontWeight: 600,
    /// decoration: "underline"})`.
    Q_INVOKABLE vantrel::BriskTextStyle override(const QString &family, const QVariantMap &changes) const;

    bool operator==(const BriskTextStyle &) const = default;

private:
    QString m_family;
    qreal m_size = 14;
    int m_weight = 400;
    QColor m_color;
    bool m_italic = false;
    std::optional<qreal> m_letterSpacing;
    int m_decoration = None;
};

/// The nine text styles of one palette.
struct ThemeTypography
{
    BriskTextStyle displaySmall;
    BriskTextStyle headlineSmall;
    BriskTextStyle titleLarge;
    BriskTextStyle titleMedium;
    BriskTextStyle titleSmall;
    BriskTextStyle labelLarge;
    BriskTextStyle labelMedium;
    BriskTextStyle bodyLarge;
    BriskTextStyle bodyMedium;

    static ThemeTypography forColors(const BriskColors &colors);
};

/// The colours and text styles of the window's current appearance, and the stored theme mode.
/// A change of appearance blends every colour over 200 ms; bindings follow through `changed`.
class BriskTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor primaryBackground READ primaryBackground NOTIFY changed)
    Q_PROPERTY(QColor secondaryBackground READ secondaryBackground NOTIFY changed)
    Q_PROPERTY(QColor accent1 READ accent1 NOTIFY changed)
    Q_PROPERTY(QColor accent3 READ accent3 NOTIFY changed)
    Q_PROPERTY(QColor accent4 READ accent4 NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle displaySmall READ displaySmall NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle titleSmall READ titleSmall NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle labelLarge READ labelLarge NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle labelMedium READ labelMedium NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle bodyLarge READ bodyLarge NOTIFY changed)
    Q_PROPERTY(vantrel::BriskTextStyle bodyMedium READ bodyMedium NOTIFY changed)

public:
    static constexpr int kAnimationMs = 200;
    static inline const QString kThemeModeKey = QStringLiteral("__theme_mode__");

    /// The theme of the window's current appearance.
    static BriskTheme *of();
    static BriskTheme *create(QQmlEngine *, QJSEngine *);

    /// Keeps the store that holds the theme mode (the program's store when none is given).
    static void initialize(std::shared_ptr<KeyValueStore> store = KeyValueStore::shared());
    /// The stored mode: system when there is no store or no (readable) entry.
    static ThemeMode::Value themeMode();
    /// Removes the entry for system, stores true (dark) or false (light); nothing without a store.
    static void saveThemeMode(ThemeMode::Value mode);

    /// Fonts from `folder` (the build's share/fonts by default) become application fonts.
    /// Returns the families that were added.
    static QStringList loadFonts(const QString &folder = QString());

    bool isDark() const { return m_dark; }
    /// Switches the appearance; with `animate` the colours blend over kAnimationMs.
    void setDark(bool dark, bool animate = true);

    const BriskColors &colors() const { return m_colors; }
    const ThemeTypography &typography() const { return m_typography; }

    QColor primary() const { return m_colors.primary; }
    QColor secondary() const { return m_colors.secondary; }
    QColor primaryText() const { return m_colors.primaryText; }
    QColor secondaryText() const { return m_colors.secondaryText; }
    QColor primaryBackground() const { return m_colors.primaryBackground; }
    QColor secondaryBackground() const { return m_colors.secondaryBackground; }
    QColor accent1() const { return m_colors.accent1; }
    QColor accent3() const { return m_colors.accent3; }
    QColor accent4() const { return m_colors.accent4; }
    QColor error() const { return m_colors.error; }
    QColor info() const { return m_colors.info; }

    BriskTextStyle displaySmall() const { return m_typography.displaySmall; }
    BriskTextStyle headlineSmall() const { return m_typography.headlineSmall; }
    BriskTextStyle titleLarge() const { return m_typography.titleLarge; }
    BriskTextStyle titleMedium() const { return m_typography.titleMedium; }
    BriskTextStyle titleSmall() const { return m_typography.titleSmall; }
    BriskTextStyle labelLarge() const { return m_typography.labelLarge; }
    BriskTextStyle labelMedium() const { return m_typography.labelMedium; }
    BriskTextStyle bodyLarge() const { return m_typography.bodyLarge; }
    BriskTextStyle bodyMedium() const { return m_typography.bodyMedium; }

Q_SIGNALS:
    void changed();

private:
    BriskTheme();
    void apply(const BriskColors &colors);

    bool m_dark = false;
    BriskColors m_colors;
    ThemeTypography m_typography;
    BriskColors m_from;
    QVariantAnimation *m_animation = nullptr;
};

}
