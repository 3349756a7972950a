// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

/// A geographic position.
struct LatLng
{
    double latitude = 0;
    double longitude = 0;

    bool operator==(const LatLng &other) const
    {
        return latitude == other.latitude && longitude == other.longitude;
    }
    /// "LatLng(lat: 52.2, lng: 21)".
    QString toString() const;
};

/// The sum of the hashes of the two numbers.
size_t qHash(const LatLng &value, size_t seed = 0) noexcept;

}
