// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Vantrel

// BriskButtonWidget: one action per press while busy, the same width while busy, the label back
// after the action.
Item {
    id: root
    width: 400
    height: 200

    property int runs: 0

    BriskButtonWidget {
        id: button
        text: "Zaloguj się"
        // A synchronous action: the busy state ends at once.
        callback: () => { root.runs += 1; }
    }

    BriskChoiceChips {
        id: chips
        y: 60
        width: 300
        options: ["a", "b", "c", "a"]
        controller: FormFieldController {}
    }

    TestCase {
        name: "BriskControls"
        when: windowShown

        function test_pressRunsAction() {
            root.runs = 0;
            const width = button.width;
            mouseClick(button);
            compare(root.runs, 1);
            verify(!button.loading);
            compare(button.width, width);
            compare(findChild(button, "busyIndicator").visible, false);
        }

        function test_chipsSelectInOrder() {
            const spy = signalSpy.createObject(root, { target: chips, signalName: "changed" });
            mouseClick(findChild(chips, "chip_c"));
            mouseClick(findChild(chips, "chip_a"));
            compare(chips.selectedValues, ["c", "a"]);
            compare(spy.count, 2);
            mouseClick(findChild(chips, "chip_c"));
            compare(chips.selectedValues, ["a"]);
            spy.destroy();
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
