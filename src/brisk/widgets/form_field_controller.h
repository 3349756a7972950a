// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

namespace vantrel {

/**
 * The value holder between a chips group or a drop-down and its page model. Writing a value that
 * differs from the current one notifies every listener at once, in the order they connected.
 * A written list always counts as a change (each write hands over a new list).
 */
class FormFieldController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit FormFieldController(QObject *parent = nullptr);
    explicit FormFieldController(const QVariant &initialValue, QObject *parent = nullptr);

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);

    /// The value as a list of labels (a chips group); empty when the controller holds none.
    QStringList stringList() const;

Q_SIGNALS:
    void valueChanged(const QVariant &value);

private:
    QVariant m_value;
};

}
