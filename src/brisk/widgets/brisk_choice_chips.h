// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/form_field_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>

namespace vantrel {

/**
 * The selection logic of BriskChoiceChips. Chips are identified by their label: the selection is
 * the list of selected labels in the order they were picked, so two options with the same label
 * select and deselect together.
 */
class BriskChoiceChipsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantrel::FormFieldController *controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The controller's labels, or an empty list when it holds none.
    Q_PROPERTY(QStringList selectedValues READ selectedValues NOTIFY selectionChanged)
    Q_PROPERTY(QStringList choiceChipValues READ choiceChipValues NOTIFY selectionChanged)
    Q_PROPERTY(bool alreadyInitialized MEMBER m_alreadyInitialized)

public:
    explicit BriskChoiceChipsState(QObject *parent = nullptr);

    FormFieldController *controller() const { return m_controller; }
    void setController(FormFieldController *controller);
    QStringList selectedValues() const;
    QStringList choiceChipValues() const { return m_values; }

    Q_INVOKABLE bool isSelected(const QString &label) const;
    /// The user selected (or deselected) the chip @p label.
    Q_INVOKABLE void toggle(const QString &label, bool selected);
    /// After the first frame: hands a non-empty starting selection to the change callback once,
    /// unless the page said it is already initialised.
    Q_INVOKABLE void firstFrameDrawn();

Q_SIGNALS:
    void controllerChanged();
    void selectionChanged();
    /// The change callback, with the new list of selected labels.
    void changed(const QStringList &values);

private:
    QPointer<FormFieldController> m_controller;
    QStringList m_values;
    bool m_alreadyInitialized = false;
    bool m_firstFrameSeen = false;
};

}
