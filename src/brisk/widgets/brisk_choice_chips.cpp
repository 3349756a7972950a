// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/brisk_choice_chips.h"

namespace vantrel {

BriskChoiceChipsState::BriskChoiceChipsState(QObject *parent)
    : QObject(parent)
{
}

void BriskChoiceChipsState::setController(FormFieldController *controller)
{
    // Setting the same controller again emits nothing.
    if (m_controller == controller)
        return;
    // Drops every connection from the old controller, so its later changes no longer reach this
    // state.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &FormFieldController::valueChanged, this, &BriskChoiceChipsState::selectionChanged);
    // The selection at the moment the controller is attached; firstFrameDrawn may hand it to the
    // change callback.
    m_values = selectedValues();
    Q_EMIT controllerChanged();
    Q_EMIT selectionChanged();
}

QStringList BriskChoiceChipsState::selectedValues() const
{
    return m_controller ? m_controller->stringList() : QStringList();
}

bool BriskChoiceChipsState::isSelected(const QString &label) const
{
    return selectedValues().contains(label);
}

void BriskChoiceChipsState::toggle(const QString &label, bool selected)
{
    // Starts from the controller's current list, so changes the page made since the last toggle
    // are kept.
    m_values = selectedValues();
    if (selected)
        m_values.append(label);
    else
        m_values.removeOne(label);
    if (m_controller)
        m_controller->setValue(QVariant(QStringList(m_values)));
    Q_EMIT selectionChanged();
    Q_EMIT changed(m_values);
}

void BriskChoiceChipsState::firstFrameDrawn()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // Runs at most once; an empty starting selection or alreadyInitialized set to true sends
    // nothing.
    if (!m_alreadyInitialized && !m_values.isEmpty())
        Q_EMIT changed(m_values);
}

}
