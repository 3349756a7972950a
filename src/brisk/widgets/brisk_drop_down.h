// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/form_field_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

namespace vantrel {

/**
 * The logic of BriskDropDown: the options with their labels (by position; an option without a
 * label shows its own text form), the items of the open menu filtered by the search text, and the
 * controller that holds the chosen option. Every change of the controller's value, from the user
 * or from the page, is reported through changed().
 */
class BriskDropDownModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantrel::FormFieldController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QStringList optionLabels READ optionLabels WRITE setOptionLabels NOTIFY optionsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// The controller's value when it is one of the options, else undefined.
    Q_PROPERTY(QVariant currentValue READ currentValue NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrentValue READ hasCurrentValue NOTIFY currentChanged)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY currentChanged)

public:
    enum Role { ValueRole = Qt::UserRole + 1, LabelRole };
    Q_ENUM(Role)

    explicit BriskDropDownModel(QObject *parent = nullptr);
    ~BriskDropDownModel() override;

    FormFieldController *controller() const { return m_controller; }
    void setController(FormFieldController *controller);
    QVariantList options() const { return m_options; }
    void setOptions(const QVariantList &options);
    QStringList optionLabels() const { return m_labels; }
    void setOptionLabels(const QStringList &labels);
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);

    /// The label of @p option, or its own text form when it has none at its position.
    Q_INVOKABLE QString labelFor(const QVariant &option) const;
    QVariant currentValue() const;
    bool hasCurrentValue() const;
    QString currentLabel() const;

    /// The user chose the menu item at @p row.
    Q_INVOKABLE void choose(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void controllerChanged();
    void optionsChanged();
    void searchTextChanged();
    void currentChanged();
    /// The change callback: the controller's new value.
    void changed(const QVariant &value);

private:
    int indexOfOption(const QVariant &value) const;
    QString labelAt(int optionIndex) const;
    void refilter();

    QPointer<FormFieldController> m_controller;
    QVariantList m_options;
    QStringList m_labels;
    QString m_search;
    QList<int> m_visible; ///< option positions shown in the menu
};

}
