// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/database/lat_lng.h"

#include <QHash>
#include <QLocale>

namespace vantrel {

namespace {

// Shortest exact form; whole numbers keep one decimal ("21.0").
QString numberText(double value)
{
    // The shortest form prints 21.0 as "21", so ".0" is appended. NaN, infinities and exponent
    // forms such as "1e+21" are left as they are.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (qIsFinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

}

QString LatLng::toString() const
{
    return QStringLiteral("LatLng(lat: %1, lng: %2)").arg(numberText(latitude), numberText(longitude));
}

size_t qHash(const LatLng &value, size_t seed) noexcept
{
    // A plain sum gives (a, b) and (b, a) the same hash. Equal positions still hash equal, as
    // operator== requires.
    return ::qHash(value.latitude, seed) + ::qHash(value.longitude, seed);
}

}
