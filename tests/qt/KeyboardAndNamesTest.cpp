// Every control reachable by keyboard in the order of the work, and named
// and described for assistive technology, as it tells them: through
// QAccessible.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ServiceWindowFixture.h"
#include "dialog/DialogTemplate.h"
#include "qt/CycleChart.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateStatus.h"

namespace {

QString Told(QObject* object, QAccessible::Text text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible == nullptr ? QString() : accessible->text(text);
}

void PressTab(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

using KeyboardAndNamesTest = ServiceWindowFixture;

// With a unit open, Tab goes from the command box through what can be used
// now, in the order of the work, and comes round again; what is off is
// passed over. What the window tells assistive technology has the focus is
// what Tab moved to.
TEST_F(KeyboardAndNamesTest, TabGoesThroughTheServiceViewInTheOrderOfTheWork) {
    Open(0);
    QWidget* edit = Window().Control(ctl::IDC_COMMAND_EDIT);
    ASSERT_EQ(Window().focusWidget(), edit);  // where Open Device leaves it
    QApplication::setActiveWindow(&Window());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&Window());
    ASSERT_NE(window, nullptr);
    QStringList told;
    for (int step = 0; step < 26; ++step) {
        PressTab(QApplication::focusWidget());
        QAccessibleInterface* focused = window->focusChild();
        ASSERT_NE(focused, nullptr) << step;
        told.append(focused->text(QAccessible::Name));
    }
    const QStringList expected = {
        "Add'/r'", "Send Command", "Q1", "Lf ?", "Bl ?", "V", "V2", "V3", "BTUN", "Si ?", "BRR", "UAS", "CF", "CF2",
        "FWV", "Cycle interval", "Begin Auto Send", "Battery Test", "Select Firmware File", "Update Protect Section",
        "Check Version", "Select Firmware File", "Chart", "Log Information", "Clear Log", "Close Device"};
    EXPECT_EQ(told, expected);
    PressTab(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Without the service view again, Tab takes the dialog's own order.
TEST_F(KeyboardAndNamesTest, WithoutTheServiceViewTheDialogsOrderComesBack) {
    Window().SetServiceView(false);
    std::vector<int> chain;
    QWidget* first = Window().Control(ctl::IDC_OPEN_DEVICE);
    QWidget* widget = first;
    do {
        if (widget->property("controlId").isValid() && (widget->focusPolicy() & Qt::TabFocus)) {
            chain.push_back(widget->property("controlId").toInt());
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    std::vector<int> expected;
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        if (Window().Control(control.id)->focusPolicy() & Qt::TabFocus) {
            expected.push_back(control.id);
        }
    }
    for (const ControlTemplate& control : ServiceViewControls()) {
        expected.push_back(control.id);
    }
    chain.resize(std::min(chain.size(), expected.size()));
    EXPECT_EQ(chain, expected);
}

// Every control has a name; every one that does something, and the log, the
// strip, the update line and the panels, says what it is for.
TEST_F(KeyboardAndNamesTest, EveryControlIsNamedAndSaysWhatItIsFor) {
    std::vector<int> ids;
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        ids.push_back(control.id);
    }
    for (const ControlTemplate& control : ServiceViewControls()) {
        ids.push_back(control.id);
    }
    for (const int id : ids) {
        QWidget* control = Window().Control(id);
        ASSERT_NE(control, nullptr) << id;
        SCOPED_TRACE(id);
        const bool acts = (control->focusPolicy() & Qt::TabFocus) || qobject_cast<QGroupBox*>(control) != nullptr ||
                          qobject_cast<QProgressBar*>(control) != nullptr;
        const bool staticText = qobject_cast<QLabel*>(control) != nullptr;
        EXPECT_FALSE(Told(control, QAccessible::Name).isEmpty() && !staticText);
        EXPECT_EQ(Told(control, QAccessible::Description).isEmpty(), !acts && staticText &&
                                                                          id != ctl::IDC_UPS_PERCENT &&
                                                                          id != ctl::IDC_USB_PERCENT);
    }
    EXPECT_EQ(Told(Window().Control(ctl::IDC_LOG_LIST), QAccessible::Name), QStringLiteral("Log Information"));
    EXPECT_EQ(Told(Window().Control(ctl::IDC_COMMAND_EDIT), QAccessible::Name),
              QStringLiteral("UPS Command (max 32 Bytes)"));
    EXPECT_EQ(Told(&Window().Strip(), QAccessible::Name), QStringLiteral("UPS status"));
    for (QWidget* described : std::initializer_list<QWidget*>{&Window().Strip(), &Window().Strip().ChartButton(),
                                                              &Window().UpdateLine(), &Window().Chart().SaveButton()}) {
        EXPECT_FALSE(Told(described, QAccessible::Description).isEmpty()) << described->metaObject()->className();
    }
    // A label's name is all it says, however little of it fits.
    Window().UpdateLine().ShowText(QString(400, QLatin1Char('x')));
    EXPECT_EQ(Told(&Window().UpdateLine(), QAccessible::Name), QString(400, QLatin1Char('x')));
}

}  // namespace
