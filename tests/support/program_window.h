// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

class QQmlApplicationEngine;

namespace vantrel::testing {

/**
 * The program's real window (Main.qml) for offscreen UI tests, started as the program starts it:
 * the user stream drives the router's guard, the splash image ends at once. Every QML warning
 * from the moment it opens is recorded, so a test can fail on any.
 */
class ProgramWindow
{
public:
    ProgramWindow();
    ~ProgramWindow();

    /// Loads the window at @p size and waits until it is exposed; false when it cannot.
    bool open(QSize size = {});
    /// Closes the window and stops recording warnings.
    void close();

    QQuickWindow *window() const { return m_window; }
    /// The page the router's stack shows, or null.
    QQuickItem *currentPage() const;
    bool showsPage(const QString &name) const;
    template<typename T = QQuickItem>
    T *pageChild(const QString &name) const
    {
        QQuickItem *page = currentPage();
        return page ? page->findChild<T *>(name) : nullptr;
    }

    /// Types @p text (Latin-1) into the item that has the focus.
    void type(const QString &text);
    /// Clicks the middle of @p item.
    void click(QQuickItem *item);

    /// The QML warnings seen since open().
    QStringList qmlWarnings() const;

private:
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

}
