// The window built from dialog resource 102: controls, geometry, tab order,
// keyboard and the close path.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QtWait.h"
#include "DialogProbe.h"
#include "support/TempDir.h"
#include "dialog/AppText.h"
#include "base/BuildVersion.h"
#include "qt/AboutBox.h"
#include "qt/CLogListBox.h"
#include "qt/DialogWindow.h"

namespace {

// Checks the main window as it stands after Start(), mostly by comparing it with a table written
// out by hand from the dialog template. The fixture starts a fresh window for each of its tests
// inside an empty temporary directory, so the window starts from the same state each time.
// Controls are looked up by number, keys and clicks are sent to them directly, and the effects are
// read back from the widgets, the log or the view's released-workers flag. Sizes are recomputed
// from the font, so no pixel value is fixed here. Modal boxes and popups block or grab input, so
// what answers a modal box has to be queued before the box is opened.
constexpr std::chrono::milliseconds DEADLINE{5000};

// One row of the table. The order of the rows matters as well as their content, because the tab
// order test walks them from first to last.
struct ExpectedControl {
    int id;
    // Compared with the exact name from the meta-object, so a base class does not match: a
    // PanelProgressBar row fails if the widget is a plain QProgressBar.
    const char* className;
    const char* caption;
    // Visible and enabled are independent: a hidden control can be enabled, so both are stated.
    bool visible;
    bool enabled;
};

// Dialog resource 102 as the user meets it, in tab order.
const std::vector<ExpectedControl> EXPECTED = {
    {1002, "QPushButton", "Open Device", true, true},
    {1005, "CLogListBox", "", true, true},
    {1006, "QLabel", "Log Information:", true, true},
    {1007, "QPushButton", "Clear Log", true, true},
    {1008, "QGroupBox", "Commmunication With UPS", true, true},
    {1011, "QLabel", "UPS Command(max 32 Bytes):", true, true},
    {1009, "QLineEdit", "", true, true},
    {1010, "QPushButton", "Send Command", true, false},
    {1012, "QLabel", "AUTO Send UPS Command:", false, false},
    {1013, "QCheckBox", "Q1", false, false},
    {1014, "QCheckBox", "Lf ?", false, false},
    {1015, "QCheckBox", "Bl ?", false, false},
    {1016, "QCheckBox", "V", false, false},
    {1017, "QCheckBox", "V2", false, false},
    {1018, "QCheckBox", "V3", false, false},
    {1019, "QCheckBox", "BTUN", false, false},
    {1021, "QCheckBox", "Si ?", false, false},
    {1022, "QCheckBox", "BRR", false, false},
    {1024, "QPushButton", "Begin Auto Send", false, false},
    {1025, "QPushButton", "Stop Auto Send", false, false},
    {1026, "QGroupBox", "UPS Firmware Update", false, false},
    {1028, "QPushButton", "Select Firmware File", false, false},
    {1029, "PanelProgressBar", "", false, false},
    {1033, "QCheckBox", "Add'/r'", true, true},
    {1034, "QLabel", "", true, true},
    {1036, "QPushButton", "Update Firmware", false, false},
    {1056, "QLabel", "Firmware Update Progress:", false, false},
    {1037, "QPushButton", "Close Device", true, false},
    {1038, "QCheckBox", "Update Protect Section", false, false},
    {1039, "QPushButton", "Cancel Update", false, false},
    {1040, "QCheckBox", "UAS", false, false},
    {1041, "QCheckBox", "CF", false, false},
    {1042, "QCheckBox", "CF2", false, false},
    {1043, "QCheckBox", "FWV", false, false},
    {1050, "QComboBox", "", true, true},
    {1051, "QGroupBox", "USB Firmware Update", false, false},
    {1052, "QPushButton", "Update Firmware", false, false},
    {1053, "QPushButton", "Select Firmware File", false, false},
    {1055, "QLabel", "Firmware Update Progress:", false, false},
    {1030, "PanelProgressBar", "", false, false},
    {1054, "QLabel", "", true, true},
};

// Push buttons and check boxes are both caught by the QAbstractButton case. For an edit the
// "caption" is its content. Kinds with no case here, such as the log, the combo box and the
// progress bars, give an empty string, which is why their rows in the table have "".
QString CaptionOf(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    return {};
}

// Dialog units to pixels, worked out here from the window's font.
struct Units {
    // The horizontal base is the average width of the 52 letters, rounded to a whole pixel.
    // Dividing by 26 gives twice the average, and adding 1 before halving rounds it: a width of
    // 338 gives 13, then 14 / 2 = 7 for a true average of 6.5.
    explicit Units(const QFont& font) {
        const QFontMetrics metrics(font);
        const int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = (alphabet / 26 + 1) / 2;
        baseY = metrics.height();
    }
    // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY, with halves
    // rounded away from zero. With baseX 7, 58 units are 101.5 and become 102 pixels; with baseY
    // 16, 13 units are 26.
    int X(int dlu) const { return static_cast<int>(std::lround(dlu * baseX / 4.0)); }
    int Y(int dlu) const { return static_cast<int>(std::lround(dlu * baseY / 8.0)); }
    int baseX;
    int baseY;
};

// sendEvent delivers at once and straight to the target, so callers can check the result on the
// next line and the window need not be the desktop's active one. The release goes to the same
// target even if the press has moved the focus.
void SendKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class MainWindowTest : public testing::Test {
protected:
    // Start() runs in the body, when every member has been built and the current directory is
    // already the temporary one.
    MainWindowTest() : m_cwd(m_dir.Path()) { m_window->Start(); }

    MainWindow& Window() { return m_window->Window(); }
    QWidget* Control(int id) { return Window().Control(id); }
    // The log's lines, without the details that explain them.
    int LogLineCount() {
        // Details are entries of the log too, so this can be less than Count(): after a plain
        // start Count() is 1 and this is 0, as the one entry is a detail.
        int lines = 0;
        for (int i = 0; i < Window().LogList().Count(); ++i) {
            lines += Window().LogList().IsDetail(i) ? 0 : 1;
        }
        return lines;
    }

    // The order of these members matters. The directory comes first, then the change into it, then
    // the window, which must find no device list there; on the way out the window goes first.
    TempDir m_dir;  // no device list here: the built-in entry is used
    ScopedCurrentDir m_cwd;
    std::unique_ptr<DialogWindow> m_window = std::make_unique<DialogWindow>();
};

TEST_F(MainWindowTest, EveryControlStartsWithItsIdKindCaptionAndState) {
    for (const ExpectedControl& expected : EXPECTED) {
        SCOPED_TRACE(expected.id);
        QWidget* control = Control(expected.id);
        // Ends the test on a missing control, as the checks below would use a null pointer.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->objectName(), QString::number(expected.id));
        EXPECT_STREQ(control->metaObject()->className(), expected.className);
        EXPECT_EQ(CaptionOf(control), QString::fromLatin1(expected.caption));
        // isVisible() is true only when the window itself is shown, so this also relies on Start()
        // having shown it.
        EXPECT_EQ(control->isVisible(), expected.visible);
        EXPECT_EQ(control->isEnabled(), expected.enabled);
    }
    // The loop above finds controls that are missing; this count finds ones that are too many.
    // Direct children are enough, and those without a controlId are not controls of the template.
    const auto ids = Window().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const auto numbered = std::count_if(ids.begin(), ids.end(), [](QWidget* w) {
        return w->property("controlId").isValid();
    });
    EXPECT_EQ(numbered, static_cast<long>(EXPECTED.size()));
}

TEST_F(MainWindowTest, StartsWithTitleStartLayoutAndTheBuiltInDevice) {
    EXPECT_EQ(Window().windowTitle(), QString::fromLatin1(APP_WINDOW_TITLE));
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Window().windowIcon().isNull());
    EXPECT_TRUE(Window().ControlAs<QCheckBox>(1033)->isChecked());
    EXPECT_FALSE(Window().ControlAs<QCheckBox>(1038)->isChecked());
    EXPECT_TRUE(Window().ControlAs<QCheckBox>(1013)->isChecked());
    EXPECT_EQ(Window().ControlAs<QLineEdit>(1009)->maxLength(), 32);
    QComboBox& combo = Window().DeviceCombo();
    EXPECT_FALSE(combo.isEditable());
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("TR48K"));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(LogLineCount(), 0);
    // The only entry says why the built-in device is listed.
    ASSERT_EQ(Window().LogList().Count(), 1);
    // rfind() with position 0 tests for a prefix. The rest of the text is not compared, as the
    // temporary directory differs from run to run.
    EXPECT_EQ(Window().LogList().Line(0).rfind("UPSDeviceList.ini is missing in ", 0), 0U);
    EXPECT_EQ(Window().focusWidget(), Control(1002));
    // Either property would let Enter press a button; EnterNeverClosesOrClicks checks the
    // resulting behaviour.
    for (const int button : {1002, 1007, 1010, 1037}) {
        auto* push = Window().ControlAs<QPushButton>(button);
        EXPECT_FALSE(push->isDefault() || push->autoDefault()) << button;
    }
}

TEST_F(MainWindowTest, GeometryFollowsDialogUnitsOfTheWindowFont) {
    const Units units(Window().font());
    EXPECT_EQ(Window().size(), QSize(units.X(445), units.Y(331)));
    // The dialog's size is the least; the window may grow (WindowGrowthTest).
    EXPECT_EQ(Window().minimumSize(), Window().size());
    struct Place {
        int id, x, y, w, h;
    };
    for (const Place& p : {Place{1002, 380, 6, 58, 13}, Place{1005, 7, 19, 237, 305},
                           Place{1009, 306, 62, 74, 12}, Place{1008, 253, 35, 185, 142},
                           Place{1054, 407, 306, 21, 10}, Place{1030, 261, 306, 140, 12}}) {
        SCOPED_TRACE(p.id);
        // Position and size are rounded separately, not edge to edge. With baseX 7, control 1009
        // starts at 536 (535.5) and is 130 wide (129.5), so it ends at 666, although 306 + 74 =
        // 380 units would be 665.
        EXPECT_EQ(Control(p.id)->geometry(),
                  QRect(units.X(p.x), units.Y(p.y), units.X(p.w), units.Y(p.h)));
    }
    // The combo box's 41 units hold the closed box and its drop-down list.
    QComboBox& combo = Window().DeviceCombo();
    EXPECT_EQ(combo.pos(), QPoint(units.X(265), units.Y(13)));
    EXPECT_EQ(combo.width(), units.X(105));
    // What the closed box leaves of the 41 units goes to whole rows, with at least one. With baseY
    // 16 the total is 82 pixels; a box 26 high leaves 56, which holds three rows of 16.
    const int listHeight = units.Y(41) - combo.height();
    EXPECT_EQ(combo.maxVisibleItems(), std::max(1, listHeight / combo.fontMetrics().height()));
}

TEST_F(MainWindowTest, DropDownListOpensBelowWithTheRowsItsHeightAllows) {
    std::vector<std::string> items;
    for (int i = 1; i <= 10; ++i) {
        items.push_back("UPS " + std::to_string(i));
    }
    m_window->View().ShowDevices(items, 0);
    QComboBox& combo = Window().DeviceCombo();
    // The list must have more items than fit, or the row count below would not show that the
    // height limits it.
    ASSERT_LT(combo.maxVisibleItems(), combo.count());
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    // Measured while the popup is open, because its geometry means nothing once it is hidden. The
    // division drops a partly shown row.
    const int rows = list->viewport()->height() / list->sizeHintForRow(0);
    const int popupTop = list->window()->geometry().top();
    const int comboBottom = combo.mapToGlobal(QPoint(0, combo.height())).y();
    combo.hidePopup();
    EXPECT_EQ(rows, combo.maxVisibleItems());
    // One pixel of overlap is allowed, for frames that share a border.
    EXPECT_GE(popupTop, comboBottom - 1);
}

TEST_F(MainWindowTest, TabMovesThroughTheReachableControlsInTemplateOrder) {
    Control(1002)->setFocus();
    std::vector<int> visited;
    // Six controls can take the focus at the start, so the sixth step returns to 1002 and the
    // seventh shows that the round begins again.
    for (int step = 0; step < 7; ++step) {
        // The focus is read again for each key, since Tab has to go to the control that the last
        // one reached.
        SendKey(Window().focusWidget(), Qt::Key_Tab);
        visited.push_back(Window().focusWidget()->property("controlId").toInt());
    }
    // Disabled and hidden controls are skipped; the order wraps around.
    EXPECT_EQ(visited, (std::vector<int>{1005, 1007, 1009, 1033, 1050, 1002, 1005}));

    // The second half checks the whole chain, including controls that are disabled or hidden now
    // and that Tab therefore passes over. The chain is a ring, so the walk ends when it meets 1002
    // again; 1002 is also the first row of the table, which lets the two lists line up.
    std::vector<int> chain;
    QWidget* widget = Control(1002);
    do {
        if (widget->property("controlId").isValid() && (widget->focusPolicy() & Qt::TabFocus)) {
            chain.push_back(widget->property("controlId").toInt());
        }
        widget = widget->nextInFocusChain();
    } while (widget != Control(1002));
    std::vector<int> expected;
    for (const ExpectedControl& control : EXPECTED) {
        // Labels and group boxes drop out here, as they do not take the focus by Tab.
        if (Control(control.id)->focusPolicy() & Qt::TabFocus) {
            expected.push_back(control.id);
        }
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, EnableControlsReachesHiddenControlsWithoutShowingThem) {
    DialogProbe(m_window->Dialog()).EnableControls(1);
    EXPECT_TRUE(Control(1028)->isEnabled());
    EXPECT_TRUE(Control(1053)->isEnabled());
    EXPECT_TRUE(Control(1029)->isEnabled());
    EXPECT_FALSE(Control(1028)->isVisible());
    // Applied on top of the first call, so it shows what state 3 turns off again (1028) and what
    // it leaves on (1053). Opening is off and closing is on.
    DialogProbe(m_window->Dialog()).EnableControls(3);
    EXPECT_FALSE(Control(1028)->isEnabled());
    EXPECT_TRUE(Control(1053)->isEnabled());
    EXPECT_FALSE(Control(1038)->isEnabled());
    EXPECT_FALSE(Control(1002)->isEnabled());
    EXPECT_TRUE(Control(1037)->isEnabled());
}

TEST_F(MainWindowTest, EnterNeverClosesOrClicks) {
    // Return and the keypad's Enter are different key codes, so both are sent to two buttons, the
    // edit and a check box.
    for (const int id : {1002, 1009, 1033, 1007}) {
        Control(id)->setFocus();
        SendKey(Control(id), Qt::Key_Return);
        SendKey(Control(id), Qt::Key_Enter);
    }
    EXPECT_TRUE(Window().isVisible());
    EXPECT_FALSE(m_window->View().WorkersReleased());
    // "Open Device" would have logged what it tried.
    EXPECT_EQ(LogLineCount(), 0);
}

TEST_F(MainWindowTest, EscapeRunsTheClosePath) {
    Control(1009)->setFocus();
    // Sent to the edit that has the focus, not to the window, so Escape must work from inside a
    // control.
    SendKey(Control(1009), Qt::Key_Escape);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(m_window->View().WorkersReleased());
}

TEST_F(MainWindowTest, CloseBoxRunsTheClosePath) {
    EXPECT_TRUE(Window().close());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(m_window->View().WorkersReleased());
}

TEST_F(MainWindowTest, ButtonsReachTheirHandlers) {
    // Gives the log a line to clear. Clearing comes before Open Device, so that the count starts
    // at 0 and any entry afterwards comes from the second click.
    m_window->View().Deliver(LineEvent{"a line"});
    Window().ControlAs<QPushButton>(1007)->click();
    EXPECT_EQ(Window().LogList().Count(), 0);
    Window().ControlAs<QPushButton>(1002)->click();
    EXPECT_GT(Window().LogList().Count(), 0);
}

TEST_F(MainWindowTest, AboutItemOpensTheAboutBox) {
    QString caption;
    QString version;
    // Queued first, because trigger() does not return until the box is closed. The lambda copies
    // the texts out while the box exists, and they are checked after it has gone.
    WhenIdle([&] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        // The label without text is skipped, and the last one with text is taken as the version.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                version = label->text();
            }
        }
        auto* ok = box->findChild<QPushButton*>();
        EXPECT_TRUE(ok->isDefault());
        // Enter presses the default button, OK.
        SendKey(ok, Qt::Key_Return);
    });
    Window().AboutAction().trigger();
    EXPECT_EQ(caption, QString::fromLatin1(APP_ABOUT_CAPTION));
    EXPECT_EQ(version, QString::fromLatin1(APP_ABOUT_VERSION));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().actions().contains(&Window().AboutAction()));
    EXPECT_EQ(Window().contextMenuPolicy(), Qt::ActionsContextMenu);
}

// The box of the template, grown below its icon by what it says beyond the
// version: the licence, the Qt it runs on, where the documentation is.
TEST(AboutBoxTest, EscAndTheCloseBoxEndIt) {
    AboutBox box;
    const Units units(box.font());
    EXPECT_EQ(box.width(), units.X(235));
    EXPECT_GT(box.height(), units.Y(55));
    const QString details = box.Details();
    for (const QString& part : {QStringLiteral("brevantolemory ") + QLatin1String(BUILD_VERSION) +
                                    QStringLiteral(" on Qt ") + QString::fromLatin1(qVersion()),
                                QStringLiteral("Licence: MIT, ") + AboutBox::LicencePath(),
                                QStringLiteral("man brevantolemory"), QStringLiteral("README: ") + AboutBox::ReadmePath()}) {
        EXPECT_TRUE(details.contains(part)) << part.toStdString() << "\n" << details.toStdString();
    }
    EXPECT_TRUE(AboutBox::ReadmePath().endsWith(QStringLiteral("/doc/brevantolemory-cli/README.md")));
    // All of it is shown, below the icon.
    const auto* text = box.findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    // The text's full height fits in its widget, so nothing has to be scrolled to.
    EXPECT_LE(text->document()->size().height(), text->height());
    EXPECT_LT(text->geometry().bottom(), box.height());
    EXPECT_GE(text->geometry().top(), units.Y(17 + 20));
    auto* ok = box.findChild<QPushButton*>();
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ok->geometry(), QRect(units.X(178), units.Y(7), units.X(50), units.Y(14)));

    // exec() blocks, so each way of ending the box is queued before it. The same box runs three
    // times: Escape and closing both count as Rejected, and OK alone gives Accepted.
    WhenIdle([&] { SendKey(&box, Qt::Key_Escape); });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    WhenIdle([&] { box.close(); });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    WhenIdle([&] { ok->click(); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

}  // namespace
