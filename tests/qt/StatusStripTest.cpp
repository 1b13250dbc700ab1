// The status strip: the values of a Q1 reply with their units, its status
// bits as words, other replies leaving it, broken ones marking it stale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <string>

#include "NamedCases.h"
#include "dialog/ExchangeReport.h"
#include "qt/StatusStrip.h"

namespace {

using named_cases::PrintTo;

// An exchange as the dialog posts it.
Event Exchange(const std::string& command, bool answered, const std::string& reply) {
    return ExchangeOf(command, answered, reply);
}

void Show(StatusStrip& strip, const Event& event) {
    // What Take() is given may reach the labels only once events run, so checks on them belong
    // after processEvents.
    strip.Take(event);
    QCoreApplication::processEvents();
}

// One set of status bits and the words expected for it. The input voltage is part of the case
// because the third bit's word depends on how it compares with the output.
struct BitsCase {
    const char* name;
    const char* bits;
    const char* input;  // output is 230.0 V
    QStringList words;
};

// Also serves the plain TEST_F tests, which have no parameter and must not call GetParam().
class StatusStripTest : public testing::TestWithParam<BitsCase> {
protected:
    StatusStrip m_strip;
};

TEST_F(StatusStripTest, ShowsEveryValueWithItsUnit) {
    // Before the first reading a value shows a dash in place of a number.
    EXPECT_EQ(m_strip.ValueText(StatusStrip::Value::Input), QStringLiteral("Input -"));
    // The seven numbers stand in the order input, fault, output, load, frequency, battery,
    // temperature, then the bits. The load loses its leading zero: 046 is shown as 46 %.
    Show(m_strip, Exchange("Q1", true, "(231.5 140.0 229.8 046 49.9 13.45 31.0 00000000\r"));
    using V = StatusStrip::Value;
    const std::pair<V, const char*> expected[] = {
        {V::Input, "Input 231.5 V"},        {V::Fault, "Fault 140.0 V"},         {V::Output, "Output 229.8 V"},
        {V::Load, "Load 46 %"},             {V::Frequency, "Frequency 49.9 Hz"}, {V::Battery, "Battery 13.45 V"},
        {V::Temperature, "Temperature 31.0 \u00B0C"},
    };
    for (const auto& [value, text] : expected) {
        // The degree sign is more than one byte in UTF-8, so the text has to be decoded as such.
        EXPECT_EQ(m_strip.ValueText(value), QString::fromUtf8(text));
    }
    EXPECT_TRUE(m_strip.ActiveWords().isEmpty());
    EXPECT_FALSE(m_strip.IsStale());
}

TEST_P(StatusStripTest, ShowsTheSetBitsAsWords) {
    const BitsCase& bits = GetParam();
    Show(m_strip, Exchange("Q1", true, std::string("(") + bits.input + " 140.0 230.0 046 49.9 13.45 31.0 " +
                                           bits.bits + "\r"));
    EXPECT_EQ(m_strip.ActiveWords(), bits.words);
}

// Bits are read from the left. The third one gives three words: with an output of 230.0, an input
// of 230.0 is Bypass, 200.0 is Boost and 250.0 is Trim.
INSTANTIATE_TEST_SUITE_P(
    Bits, StatusStripTest,
    testing::Values(
        BitsCase{"UtilityFail", "10000000", "230.0", {QStringLiteral("Utility fail")}},
        BitsCase{"BatteryLow", "01000000", "230.0", {QStringLiteral("Battery low")}},
        BitsCase{"Bypass", "00100000", "230.0", {QStringLiteral("Bypass")}},
        BitsCase{"Boost", "00100000", "200.0", {QStringLiteral("Boost")}},
        BitsCase{"Trim", "00100000", "250.0", {QStringLiteral("Trim")}},
        BitsCase{"UpsFailed", "00010000", "230.0", {QStringLiteral("UPS failed")}},
        BitsCase{"StandbyType", "00001000", "230.0", {QStringLiteral("Standby type")}},
        BitsCase{"TestInProgress", "00000100", "230.0", {QStringLiteral("Test in progress")}},
        BitsCase{"ShutdownActive", "00000010", "230.0", {QStringLiteral("Shutdown active")}},
        BitsCase{"BeeperOn", "00000001", "230.0", {QStringLiteral("Beeper on")}},
        BitsCase{"EveryBit", "11111111", "230.0",
                 {QStringLiteral("Utility fail"), QStringLiteral("Battery low"), QStringLiteral("Bypass"),
                  QStringLiteral("UPS failed"), QStringLiteral("Standby type"), QStringLiteral("Test in progress"),
                  QStringLiteral("Shutdown active"), QStringLiteral("Beeper on")}}),
    named_cases::ByName());

TEST_F(StatusStripTest, OtherRepliesLeaveItBrokenOnesMarkItStale) {
    Show(m_strip, Exchange("Q1", true, "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"));
    const QString input = m_strip.ValueText(StatusStrip::Value::Input);
    Show(m_strip, Exchange("FWV", true, "(FWV 04.00.07\r"));
    // Even a command without an answer leaves the strip alone when it is not Q1.
    Show(m_strip, Exchange("BTUN", false, ""));
    EXPECT_EQ(m_strip.ValueText(StatusStrip::Value::Input), input);
    EXPECT_FALSE(m_strip.IsStale());

    // Cut off in its second field, so the reply cannot be split into the eight that the reason
    // names.
    Show(m_strip, Exchange("Q1", true, "(230.0 23\r"));
    EXPECT_TRUE(m_strip.IsStale());
    EXPECT_TRUE(m_strip.StaleReason().contains(QStringLiteral("8 fields")));
    // The last good reading stays in view, greyed.
    EXPECT_EQ(m_strip.ValueText(StatusStrip::Value::Input), input);
    EXPECT_FALSE(m_strip.findChild<QLabel*>()->isEnabled());

    // A Q1 without an answer must not clear the mark either; only the complete reading after it
    // does.
    Show(m_strip, Exchange("Q1", false, ""));
    EXPECT_TRUE(m_strip.IsStale());
    Show(m_strip, Exchange("Q1", true, "(240.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"));
    EXPECT_FALSE(m_strip.IsStale());
    EXPECT_EQ(m_strip.ValueText(StatusStrip::Value::Input), QStringLiteral("Input 240.0 V"));
}

TEST_F(StatusStripTest, ABurstOfReadingsIsShownOnceWithTheNewest) {
    // No events run inside the loop, so all the readings pile up. Their inputs go from 210.0 to
    // 299.0: i = 0 gives 210.0, i = 89 gives 299.0, and i = 90 starts again at 210.0.
    for (int i = 0; i < 1000; ++i) {
        m_strip.Take(Exchange("Q1", true, "(2" + std::to_string(10 + i % 90) + ".0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"));
    }
    // 199.0 lies outside the range of the loop, so seeing it can only mean that the newest reading
    // is shown.
    m_strip.Take(Exchange("Q1", true, "(199.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_strip.ValueText(StatusStrip::Value::Input), QStringLiteral("Input 199.0 V"));
}

}  // namespace
