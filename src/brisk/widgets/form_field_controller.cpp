// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/form_field_controller.h"

namespace vantrel {

FormFieldController::FormFieldController(QObject *parent)
    : QObject(parent)
{
}

FormFieldController::FormFieldController(const QVariant &initialValue, QObject *parent)
    : QObject(parent)
    , m_value(initialValue)
{
}

void FormFieldController::setValue(const QVariant &value)
{
    // Lists skip the comparison, so every list write notifies. For other values both equality and
    // nullness must match, so a switch between a null and a non-null value notifies even when the
    // two compare equal.
    const bool isList = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
    if (!isList && value == m_value && value.isNull() == m_value.isNull())
        return;
    m_value = value;
    Q_EMIT valueChanged(m_value);
}

QStringList FormFieldController::stringList() const
{
    // A null value reads as an empty list without any conversion.
    return m_value.isNull() ? QStringList() : m_value.toStringList();
}

}
