// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/brisk_theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QVariantAnimation>

// Category for this file's warnings: unreadable stored mode, unloadable fonts and an empty font
// folder.
Q_LOGGING_CATEGORY(lcTheme, "vantrel.theme")

namespace vantrel {

namespace {

// A function-local static, created at first use. It stays empty until initialize() runs; while
// empty, themeMode() reports system and saveThemeMode() does nothing.
std::shared_ptr<KeyValueStore> &themeStore()
{
    static std::shared_ptr<KeyValueStore> store;
    return store;
}

// Font families named by the typography; loadFonts() must have registered them for them to render.
const QString kOutfit = QStringLiteral("Outfit");
const QString kManrope = QStringLiteral("Manrope");

}

BriskColors BriskColors::light()
{
    return {
        .primary = QColor(0xfb4137),
        .secondary = QColor(0xb90a00),
        .primaryText = QColor(0x101213),
        .secondaryText = QColor(0x636f81),
        .primaryBackground = QColor(0xffffff),
        .secondaryBackground = QColor(0xf1f4f8),
        .accent1 = QColor(0x0000ee),
        .accent3 = QColor(0x636f81),
        .accent4 = QColor(0xffffff),
        .error = QColor(0xee4444),
        .info = QColor(0xfb4137),
    };
}

BriskColors BriskColors::dark()
{
    return {
        .primary = QColor(0xfb4137),
        .secondary = QColor(0xb90a00),
        .primaryText = QColor(0xf1f4f8),
        .secondaryText = QColor(0x919bab),
        .primaryBackground = QColor(0x161c24),
        .secondaryBackground = QColor(0x212b36),
        .accent1 = QColor(0x919bab),
        .accent3 = QColor(0x919bab),
        .accent4 = QColor(0xffffff),
        .error = QColor(0xee4444),
        .info = QColor(0xfb4137),
    };
}

// Linear interpolation of each red, green, blue and alpha channel in floating point. Example at t
// = 0.5 for primaryBackground going from light to dark: red goes from 1.0 to 22/255 ≈ 0.086,
// giving about 0.543, i.e. 138 of 255.
BriskColors BriskColors::blend(const BriskColors &from, const BriskColors &to, qreal t)
{
    const auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t))
            .toRgb();
    };
    // From t = 1 on, the target palette is returned exactly, so the animation's last frame carries
    // no rounding left over from mix.
    if (t >= 1)
        return to;
    return {
        .primary = mix(from.primary, to.primary),
        .secondary = mix(from.secondary, to.secondary),
        .primaryText = mix(from.primaryText, to.primaryText),
        .secondaryText = mix(from.secondaryText, to.secondaryText),
        .primaryBackground = mix(from.primaryBackground, to.primaryBackground),
        .secondaryBackground = mix(from.secondaryBackground, to.secondaryBackground),
        .accent1 = mix(from.accent1, to.accent1),
        .accent3 = mix(from.accent3, to.accent3),
        .accent4 = mix(from.accent4, to.accent4),
        .error = mix(from.error, to.error),
        .info = mix(from.info, to.info),
    };
}

BriskTextStyle::BriskTextStyle(const QString &family, qreal size, int weight, const QColor &color)
    : m_family(family)
    , m_size(size)
    , m_weight(weight)
    , m_color(color)
{
}

// The size is rounded to whole pixels, e.g. 14.6 becomes 15. The weight is cast directly, so the
// 100–900 values used by the typography map straight onto QFont::Weight. Each decoration bit sets
// its own flag, so 5 (Underline | Overline) sets both.
QFont BriskTextStyle::font() const
{
    QFont font(m_family);
    font.setPixelSize(qRound(m_size));
    font.setWeight(QFont::Weight(m_weight));
    font.setItalic(m_italic);
    // Only an explicit spacing is applied; when unset, the font keeps its own spacing.
    if (m_letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *m_letterSpacing);
    font.setUnderline(m_decoration & Underline);
    font.setStrikeOut(m_decoration & LineThrough);
    font.setOverline(m_decoration & Overline);
    return font;
}

BriskTextStyle BriskTextStyle::override(const QString &family, const TextStyleOverride &changes) const
{
    // Starting from a copy keeps italic. The letter spacing becomes an explicit 0, not unset, so
    // font() applies an absolute spacing of 0.
    BriskTextStyle style = *this;
    style.m_family = family;
    style.m_color = changes.color.value_or(m_color);
    style.m_size = changes.fontSize.value_or(m_size);
    style.m_weight = changes.fontWeight.value_or(m_weight);
    style.m_decoration = changes.decoration.value_or(None);
    style.m_letterSpacing = 0;
    return style;
}

// Nothing is given: only the family changes, while decoration resets to none and letter spacing to
// 0.
BriskTextStyle BriskTextStyle::override(const QString &family) const
{
    return override(family, TextStyleOverride{});
}

// Keys that are missing or null leave their field unset. For decoration, the three names map to
// single flags. Any other value convertible to int is used as a bit mask, e.g. 3 gives underline
// plus strike-out. "none", or text that is not a number, ends as 0, which is None.
BriskTextStyle BriskTextStyle::override(const QString &family, const QVariantMap &changes) const
{
    TextStyleOverride o;
    if (const QVariant v = changes.value(QStringLiteral("color")); v.isValid() && !v.isNull())
        o.color = v.value<QColor>();
    if (const QVariant v = changes.value(QStringLiteral("fontSize")); v.isValid() && !v.isNull())
        o.fontSize = v.toReal();
    if (const QVariant v = changes.value(QStringLiteral("fontWeight")); v.isValid() && !v.isNull())
        o.fontWeight = v.toInt();
    if (const QVariant v = changes.value(QStringLiteral("decoration")); v.isValid() && !v.isNull()) {
        const QString name = v.toString();
        if (name == QLatin1String("underline"))
            o.decoration = Underline;
        else if (name == QLatin1String("lineThrough"))
            o.decoration = LineThrough;
        else if (name == QLatin1String("overline"))
            o.decoration = Overline;
        else
            o.decoration = v.canConvert<int>() && name != QLatin1String("none") ? v.toInt() : None;
    }
    return override(family, o);
}

// Title medium and small take the info colour, the labels take secondaryText, and the rest take
// primaryText. Because apply() rebuilds this on every colour change, text colours follow the
// palette, animation frames included.
ThemeTypography ThemeTypography::forColors(const BriskColors &c)
{
    return {
        .displaySmall = {kOutfit, 36, 600, c.primaryText},
        .headlineSmall = {kOutfit, 24, 700, c.primaryText},
        .titleLarge = {kOutfit, 22, 500, c.primaryText},
        .titleMedium = {kManrope, 16, 500, c.info},
        .titleSmall = {kManrope, 14, 500, c.info},
        .labelLarge = {kManrope, 16, 500, c.secondaryText},
        .labelMedium = {kManrope, 14, 500, c.secondaryText},
        .bodyLarge = {kManrope, 16, 500, c.primaryText},
        .bodyMedium = {kManrope, 14, 500, c.primaryText},
    };
}

BriskTheme::BriskTheme()
{
    // Sets the light palette directly, without animation, before anyone can connect to changed.
    apply(BriskColors::light());
}

BriskTheme *BriskTheme::of()
{
    // Created on first call and never deleted, so every caller and every QML engine sees the same
    // object.
    static BriskTheme *instance = new BriskTheme;
    return instance;
}

BriskTheme *BriskTheme::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership keeps a QML engine from deleting the shared instance when it tears down.
    QQmlEngine::setObjectOwnership(of(), QQmlEngine::CppOwnership);
    return of();
}

void BriskTheme::initialize(std::shared_ptr<KeyValueStore> store)
{
    themeStore() = std::move(store);
}

ThemeMode::Value BriskTheme::themeMode()
{
    const auto &store = themeStore();
    if (!store)
        return ThemeMode::system;
    try {
        // The stored boolean means true for dark and false for light; an absent entry means
        // system. Read errors below are logged and also treated as system.
        const std::optional<bool> dark = store->getBool(kThemeModeKey);
        if (!dark)
            return ThemeMode::system;
        return *dark ? ThemeMode::dark : ThemeMode::light;
    } catch (const KeyValueStoreError &e) {
        qCWarning(lcTheme) << "ignoring the stored theme mode:" << e.what();
        return ThemeMode::system;
    }
}

void BriskTheme::saveThemeMode(ThemeMode::Value mode)
{
    const auto &store = themeStore();
    if (!store)
        return;
    // System is stored as the entry's absence, matching how themeMode() reads it back.
    if (mode == ThemeMode::system)
        store->remove(kThemeModeKey);
    else
        store->setBool(kThemeModeKey, mode == ThemeMode::dark);
}

QStringList BriskTheme::loadFonts(const QString &folder)
{
    QString dir = folder;
    // An empty folder selects the default: share/fonts beside the binary if that exists, else the
    // build's font folder.
    if (dir.isEmpty()) {
        // Next to the installed binary first, then the build tree's copy.
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fonts");
        if (!QDir(dir).exists())
            dir = QStringLiteral(VANTREL_BUILD_FONT_DIR);
    }
    QStringList families;
    // Only .ttf and .otf files, in name order. A file that fails to load is warned about and
    // skipped, and a family found in several files is listed once.
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + file);
        if (id < 0) {
            qCWarning(lcTheme) << "cannot load the font" << file;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    // This warns only when the folder has no font files, not when every file failed to load.
    if (files.isEmpty())
        qCWarning(lcTheme) << "no fonts in" << dir << "- the default font is used";
    return families;
}

void BriskTheme::setDark(bool dark, bool animate)
{
    // A repeat of the current appearance returns early only while no blend is running. During a
    // blend, the same request restarts it from the colours now shown (animated) or jumps to the
    // target (not animated).
    if (dark == m_dark && !(m_animation && m_animation->state() == QAbstractAnimation::Running))
        return;
    m_dark = dark;
    const BriskColors target = dark ? BriskColors::dark() : BriskColors::light();
    if (!animate) {
        if (m_animation)
            m_animation->stop();
        apply(target);
        return;
    }
    // Created once and then reused. The handler reads m_dark on every frame, so a later setDark
    // retargets the blend without reconnecting.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(kAnimationMs);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
            apply(BriskColors::blend(m_from, m_dark ? BriskColors::dark() : BriskColors::light(), t.toReal()));
        });
    }
    // Stopping before capturing m_from means a reversal mid-blend starts from the mixed colours on
    // screen instead of jumping back to a full palette.
    m_animation->stop();
    m_from = m_colors;
    m_animation->start();
}

void BriskTheme::apply(const BriskColors &colors)
{
    // Every frame rebuilds the typography and emits the single changed signal that all properties
    // notify on.
    m_colors = colors;
    m_typography = ThemeTypography::forColors(colors);
    Q_EMIT changed();
}

}
