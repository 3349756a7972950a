// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/brisk_drop_down.h"

namespace vantrel {

BriskDropDownModel::BriskDropDownModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

BriskDropDownModel::~BriskDropDownModel()
{
    // Explicitly drops the connections to the controller, including the lambda connected in
    // setController.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
}

void BriskDropDownModel::setController(FormFieldController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        // Changes from any source, the user's choose or the page, are forwarded as both
        // currentChanged and changed.
        connect(m_controller, &FormFieldController::valueChanged, this, [this](const QVariant &value) {
            Q_EMIT currentChanged();
            Q_EMIT changed(value);
        });
    }
    Q_EMIT controllerChanged();
    Q_EMIT currentChanged();
}

void BriskDropDownModel::setOptions(const QVariantList &options)
{
    // An equal list changes nothing and emits nothing.
    if (m_options == options)
        return;
    m_options = options;
    refilter();
    Q_EMIT optionsChanged();
    // The chosen value can appear in or vanish from the options, so the current properties may
    // change.
    Q_EMIT currentChanged();
}

void BriskDropDownModel::setOptionLabels(const QStringList &labels)
{
    if (m_labels == labels)
        return;
    m_labels = labels;
    refilter();
    Q_EMIT optionsChanged();
    Q_EMIT currentChanged();
}

void BriskDropDownModel::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    refilter();
    Q_EMIT searchTextChanged();
}

int BriskDropDownModel::indexOfOption(const QVariant &value) const
{
    // An invalid or null value never matches, even when null is one of the options.
    if (!value.isValid() || value.isNull())
        return -1;
    for (int i = 0; i < m_options.size(); ++i) {
        // With duplicate options, the first match wins.
        if (m_options.at(i) == value)
            return i;
    }
    return -1;
}

QString BriskDropDownModel::labelAt(int optionIndex) const
{
    // Labels go by position; options past the end of the label list show their own text. Options
    // 1, 2, 3 with labels "One" give "One", "2", "3".
    if (optionIndex < m_labels.size())
        return m_labels.at(optionIndex);
    return m_options.at(optionIndex).toString();
}

QString BriskDropDownModel::labelFor(const QVariant &option) const
{
    const int i = indexOfOption(option);
    return i < 0 ? QString() : labelAt(i);
}

QVariant BriskDropDownModel::currentValue() const
{
    const int i = m_controller ? indexOfOption(m_controller->value()) : -1;
    return i < 0 ? QVariant() : m_options.at(i);
}

bool BriskDropDownModel::hasCurrentValue() const
{
    return m_controller && indexOfOption(m_controller->value()) >= 0;
}

QString BriskDropDownModel::currentLabel() const
{
    const int i = m_controller ? indexOfOption(m_controller->value()) : -1;
    return i < 0 ? QString() : labelAt(i);
}

void BriskDropDownModel::choose(int row)
{
    // Row counts within the filtered menu and is mapped back to the option's position: with search
    // "t" over "One", "Two", "Three", row 1 is option 2.
    if (row < 0 || row >= m_visible.size() || !m_controller)
        return;
    m_controller->setValue(m_options.at(m_visible.at(row)));
}

void BriskDropDownModel::refilter()
{
    // The whole list is reset, since filtering can remove and add rows anywhere.
    beginResetModel();
    m_visible.clear();
    const QString needle = m_search.toLower();
    for (int i = 0; i < m_options.size(); ++i) {
        // Case-insensitive substring match on the label; an empty search keeps every option.
        if (needle.isEmpty() || labelAt(i).toLower().contains(needle))
            m_visible.append(i);
    }
    endResetModel();
}

int BriskDropDownModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no item has children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant BriskDropDownModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const int option = m_visible.at(index.row());
    switch (role) {
    case ValueRole:
        return m_options.at(option);
    case LabelRole:
    // Views that ask for the display role get the label too.
    case Qt::DisplayRole:
        return labelAt(option);
    }
    return {};
}

QHash<int, QByteArray> BriskDropDownModel::roleNames() const
{
    // QML delegates see only "value" and "label".
    return {{ValueRole, "value"}, {LabelRole, "label"}};
}

}
