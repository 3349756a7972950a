// SPDX-License-Identifier: GPL-3.0-or-later
// The behaviour of the form controls and the message forms, without a window.
#include "brisk/widgets/brisk_action_runner.h"
#include "brisk/widgets/brisk_choice_chips.h"
#include "brisk/widgets/brisk_drop_down.h"
#include "brisk/widgets/brisk_messenger.h"
#include "brisk/widgets/form_field_controller.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace vantrel;

namespace {

/// An action that waits until release() is emitted, then completes or fails.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Counts how often action started, so a test can see whether a second press ran it again.
    int runs = 0;
    QCoro::Task<> action(bool fail)
    {
        ++runs;
        // Suspends until the next released emission after this point.
        co_await qCoro(this, &Gate::released);
        if (fail)
            throw std::runtime_error("refused by the test");
    }
Q_SIGNALS:
    void released();
};

}

class TestFormControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonRunsItsActionOnceWhileBusy_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("completes") << false;
        QTest::newRow("fails") << true;
    }

    // A second press while the first action is pending is ignored: runs stays 1 and loading stays
    // true. After release, finished comes once, carrying true on success and false when the action
    // threw, so the failure does not escape the runner.
    void buttonRunsItsActionOnceWhileBusy()
    {
        QFETCH(bool, fail);
        Gate gate;
        BriskActionRunner runner;
        QSignalSpy finished(&runner, &BriskActionRunner::finished);
        // Each press wraps a fresh Gate coroutine in a BriskTask and hands it to the runner.
        auto press = [&] { runner.run([&] { return BriskTask(gate.action(fail)); }); };
        press();
        press();
        QVERIFY(runner.loading());
        QCOMPARE(gate.runs, 1);
        Q_EMIT gate.released();
        // QTRY_COMPARE keeps processing events until the count matches or it times out, since
        // completion can be reported after the emit returns.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!runner.loading());
        QCOMPARE(finished.first().first().toBool(), !fail);
        press();
        QCOMPARE(gate.runs, 2); // usable again
        Q_EMIT gate.released();
        QTRY_VERIFY(!runner.loading());
    }

    void actionOutlivingItsButtonTouchesNothing()
    {
        Gate gate;
        auto *runner = new BriskActionRunner;
        // The task is kept outside the runner so its state can still be checked after the runner
        // is deleted.
        BriskTask task;
        runner->run([&] {
            task = BriskTask(gate.action(false));
            return task;
        });
        delete runner; // the page closed while the action waits
        Q_EMIT gate.released();
        // Deleting the runner neither cancels the action nor makes its completion fail: it still
        // succeeds after release.
        QTRY_VERIFY(task.isFinished());
        QVERIFY(task.succeeded());
    }

    void controllerNotifiesOnChangeOnly()
    {
        FormFieldController controller{QVariant()};
        QSignalSpy spy(&controller, &FormFieldController::valueChanged);
        // setValue emits valueChanged only when the value differs, so the repeated 3 adds nothing,
        // while 4 and then a null QVariant each count.
        controller.setValue(3);
        controller.setValue(3);
        QCOMPARE(spy.size(), 1);
        controller.setValue(4);
        QCOMPARE(spy.size(), 2);
        controller.setValue(QVariant());
        QCOMPARE(spy.size(), 3);
        // Each written list is a new list.
        controller.setValue(QStringList{QStringLiteral("a")});
        controller.setValue(QStringList{QStringLiteral("a")});
        // The two equal one-item lists take the count from 3 to 5.
        QCOMPARE(spy.size(), 5);
    }

    void chipsKeepSelectionOrder()
    {
        FormFieldController controller{QVariant(QStringList())};
        BriskChoiceChipsState chips;
        chips.setController(&controller);
        QSignalSpy changed(&chips, &BriskChoiceChipsState::changed);
        chips.toggle(QStringLiteral("c"), true);
        chips.toggle(QStringLiteral("a"), true);
        // The stored list follows the order of toggling, c before a, not sorted order. Each toggle
        // emits changed with the whole list, three times in all.
        QCOMPARE(controller.stringList(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        QCOMPARE(changed.last().first().toStringList(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        chips.toggle(QStringLiteral("c"), false);
        QCOMPARE(chips.selectedValues(), QStringList{QStringLiteral("a")});
        QCOMPARE(changed.size(), 3);
    }

    void chipsWithTheSameLabelGoTogether()
    {
        // Chips are known by their label: both "x" chips show as selected after one toggle.
        FormFieldController controller;
        BriskChoiceChipsState chips;
        chips.setController(&controller);
        QVERIFY(chips.selectedValues().isEmpty()); // a controller without a value
        chips.toggle(QStringLiteral("x"), true);
        QVERIFY(chips.isSelected(QStringLiteral("x")));
        chips.toggle(QStringLiteral("x"), false);
        QVERIFY(!chips.isSelected(QStringLiteral("x")));
    }

    // firstFrameDrawn emits changed with the initial selection at most once, and only when the
    // selection is not empty and alreadyInitialized is false.
    void chipsInitialCallback_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<bool>("alreadyInitialized");
        QTest::addColumn<int>("calls");
        QTest::newRow("selection, first rendering") << QStringList{QStringLiteral("b")} << false << 1;
        QTest::newRow("selection, already initialised") << QStringList{QStringLiteral("b")} << true << 0;
        QTest::newRow("empty selection") << QStringList() << false << 0;
    }

    void chipsInitialCallback()
    {
        QFETCH(QStringList, initial);
        QFETCH(bool, alreadyInitialized);
        QFETCH(int, calls);
        FormFieldController controller{QVariant(initial)};
        BriskChoiceChipsState chips;
        // alreadyInitialized is set by name through the QObject property system before the
        // controller is attached.
        chips.setProperty("alreadyInitialized", alreadyInitialized);
        chips.setController(&controller);
        QSignalSpy changed(&chips, &BriskChoiceChipsState::changed);
        chips.firstFrameDrawn();
        chips.firstFrameDrawn(); // later frames call nothing
        QCOMPARE(changed.size(), calls);
        if (calls)
            QCOMPARE(changed.first().first().toStringList(), initial);
    }

    void dropDownLabelsAndHint()
    {
        FormFieldController controller{QVariant(7)};
        BriskDropDownModel dropDown;
        dropDown.setController(&controller);
        dropDown.setOptions({1, 2, 3});
        // Labels pair with options by position, so 1 is One and 2 is Two. Options without a label,
        // 3 and later 7, show their number.
        dropDown.setOptionLabels({QStringLiteral("One"), QStringLiteral("Two")});
        QVERIFY(!dropDown.hasCurrentValue()); // 7 is not an option: the hint shows
        QCOMPARE(dropDown.labelFor(3), QStringLiteral("3"));
        dropDown.setOptions({1, 2, 3, 7});
        QVERIFY(dropDown.hasCurrentValue());
        QCOMPARE(dropDown.currentLabel(), QStringLiteral("7"));
        controller.setValue(2);
        QCOMPARE(dropDown.currentLabel(), QStringLiteral("Two"));
    }

    void dropDownSearch()
    {
        FormFieldController controller;
        BriskDropDownModel dropDown;
        dropDown.setController(&controller);
        dropDown.setOptions({1, 2, 3});
        dropDown.setOptionLabels({QStringLiteral("ABC"), QStringLiteral("cab"), QStringLiteral("acb")});
        // Search is a case-insensitive substring test on labels: ab matches ABC and cab but not
        // acb.
        dropDown.setSearchText(QStringLiteral("ab"));
        QCOMPARE(dropDown.rowCount(), 2);
        QCOMPARE(dropDown.data(dropDown.index(0), BriskDropDownModel::LabelRole).toString(), QStringLiteral("ABC"));
        QCOMPARE(dropDown.data(dropDown.index(1), BriskDropDownModel::LabelRole).toString(), QStringLiteral("cab"));
        // choose takes a row of the filtered list, so row 1, cab, writes option 2 into the
        // controller.
        dropDown.choose(1);
        QCOMPARE(controller.value().toInt(), 2);
        dropDown.setSearchText(QString());
        QCOMPARE(dropDown.rowCount(), 3);
    }

    void dropDownReportsEveryChangeOnce()
    {
        FormFieldController controller;
        BriskDropDownModel dropDown;
        dropDown.setOptions({10, 20});
        dropDown.setController(&controller);
        // changed is emitted once per real change, whether the value comes from code or from
        // choose; writing or picking the current value again emits nothing.
        QSignalSpy changed(&dropDown, &BriskDropDownModel::changed);
        controller.setValue(20); // from code
        QCOMPARE(changed.size(), 1);
        controller.setValue(20);
        QCOMPARE(changed.size(), 1);
        dropDown.choose(1); // the user picks the chosen one again
        QCOMPARE(changed.size(), 1);
        dropDown.choose(0);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().first().toInt(), 10);
    }

    void snackMessagesTakeTurns()
    {
        // The messenger is a shared instance, so clearing its history first keeps earlier tests
        // out of the counts.
        BriskMessenger *messenger = BriskMessenger::instance();
        messenger->clearHistory();
        // Snack messages queue: second waits while first is shown, takes its place once first's
        // time runs out, and then hides itself the same way.
        messenger->showSnackMessage(QStringLiteral("first"), SnackKind::Refusal, 60);
        messenger->showSnackMessage(QStringLiteral("second"), SnackKind::Confirmation, 60);
        QCOMPARE(messenger->snackText(), QStringLiteral("first"));
        QCOMPARE(messenger->snackKind(), int(SnackKind::Refusal));
        QTRY_COMPARE(messenger->snackText(), QStringLiteral("second"));
        QTRY_VERIFY(!messenger->snackVisible());

        // With the longer time of 10000 the queue would not move within QTRY's wait, so
        // hideCurrentSnackBar is what brings fourth forward. History counts all four messages, and
        // clearHistory also hides the one on screen.
        messenger->showSnackMessage(QStringLiteral("third"), SnackKind::Plain, 10000);
        messenger->showSnackMessage(QStringLiteral("fourth"), SnackKind::Plain, 10000);
        messenger->hideCurrentSnackBar();
        QCOMPARE(messenger->snackText(), QStringLiteral("fourth"));
        QCOMPARE(messenger->history().size(), 4);
        messenger->clearHistory();
        QVERIFY(!messenger->snackVisible());
    }

    void questionDialogAnswers_data()
    {
        QTest::addColumn<int>("button"); // -1: dismissed
        QTest::addColumn<std::optional<bool>>("answer");
        // The first button means false and the second means true; a dismissal gives an empty
        // answer.
        QTest::newRow("first button") << 0 << std::optional<bool>(false);
        QTest::newRow("second button") << 1 << std::optional<bool>(true);
        QTest::newRow("tapped outside") << -1 << std::optional<bool>();
    }

    void questionDialogAnswers()
    {
        QFETCH(int, button);
        QFETCH(std::optional<bool>, answer);
        BriskMessenger *messenger = BriskMessenger::instance();
        QSignalSpy requested(messenger, &BriskMessenger::dialogRequested);
        // The outer optional stays empty until the question has been answered; the inner one is
        // empty when the dialog was dismissed.
        std::optional<std::optional<bool>> result;
        auto ask = [&]() -> QCoro::Task<> {
            result = co_await messenger->askQuestion(QStringLiteral("Title"), QStringLiteral("Sure?"),
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
        };
        auto running = ask();
        // The request is emitted before ask() returns, so the dialog object is already available
        // here.
        QCOMPARE(requested.size(), 1);
        auto *request = requested.first().first().value<BriskDialogRequest *>();
        QCOMPARE(request->buttons(), (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
        if (button < 0)
            request->dismiss();
        else
            request->press(button);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
    }

    void noticeDialogEndsWhenClosed()
    {
        BriskMessenger *messenger = BriskMessenger::instance();
        QSignalSpy requested(messenger, &BriskMessenger::dialogRequested);
        bool closed = false;
        auto notice = [&]() -> QCoro::Task<> {
            co_await messenger->showNoticeDialog(QStringLiteral("Wersja aplikacji"), QStringLiteral("Too old"));
            closed = true;
        };
        auto running = notice();
        QCOMPARE(requested.size(), 1);
        auto *request = requested.first().first().value<BriskDialogRequest *>();
        // A notice has a single Ok button and finishes only when that button is pressed.
        QCOMPARE(request->buttons(), QStringList{QStringLiteral("Ok")});
        QVERIFY(!closed);
        request->press(0);
        QTRY_VERIFY(closed);
    }
};

QTEST_GUILESS_MAIN(TestFormControls)
#include "test_form_controls.moc"
