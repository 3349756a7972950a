// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Vantrel

// Shows the router's page stack, and the splash image until the sign-in state is known and the
// start-up delay has passed.
Item {
    id: root

    readonly property alias stack: stack

    function pageItems(added) {
        const items = [];
        for (const p of added) {
            items.push(p.url);
            items.push(p.placeholder ? { objectName: p.page, routeName: p.page } : { objectName: p.page });
        }
        return items;
    }

    function sync(kept, added) {
        const items = pageItems(added);
        if (kept >= stack.depth) {
            if (items.length > 0)
                stack.push(items);
        } else if (items.length === 0) {
            if (kept === 0)
                stack.clear();
            else
                stack.pop(stack.get(kept - 1, StackView.ForceLoad));
        } else {
            stack.replace(kept === 0 ? null : stack.get(kept, StackView.ForceLoad), items);
        }
    }

    StackView {
        id: stack
        objectName: "routerStack"
        anchors.fill: parent
    }

    Connections {
        target: BriskRouter
        function onPagesChanged(kept, added) { root.sync(kept, added); }
    }

    Component.onCompleted: sync(0, BriskRouter.pages())

    Rectangle {
        objectName: "splash"
        anchors.fill: parent
        visible: AppStateNotifier.showSplash
        color: root.Window.window ? root.Window.window.color : "transparent"

        Image {
            anchors.fill: parent
            source: "qrc:/qt/qml/Vantrel/assets/images/splash.png"
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }
}
