// The JSON Lines of --json in the process: every kind of event and the
// result written and read back, bytes of any value surviving the trip.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/EventJson.h"

namespace {

// Seven bytes: "caf", 0xE9, a blank, 0x01 and 0xFF. Neither 0xE9 before a blank nor 0xFF is valid
// UTF-8, which JSON text has to be, so the value survives only if it is converted on the way out
// and back.
const std::string LATIN1("caf\xE9 \x01\xFF", 7);

TEST(EventJsonTest, EveryShownEventComesBackAsItWent) {
    const Event events[] = {
        Event::Line(LATIN1),
        Event::Detail("a reason"),
        Event::Box("BE CAREFUL!", "Brevantolemory"),
        Event::Progress(1, 2, 37, "37 %"),
        Event::Status("Q1", true, "(230.0 ...\r", {{"input.voltage", "230.0"}, {"ups.status", "OL"}}, ""),
        Event::Status("Q1", true, "junk\r", {}, "a Q1 reply starts with '('"),
    };
    for (const Event& event : events) {
        SCOPED_TRACE(event.text + event.command);
        const auto object = EventJson::FromEvent(event, "u1");
        ASSERT_TRUE(object);
        const std::string line = EventJson::Line(*object);
        // The line comes without a newline of its own, so whoever writes it has to add one. A
        // newline inside would split one event into two records.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = EventJson::Parse(line);
        ASSERT_TRUE(parsed && parsed->event) << line;
        EXPECT_EQ(parsed->unit, "u1");
        const Event& back = *parsed->event;
        // Every field is compared for each kind, so one that a kind does not use has to come back
        // as it was too.
        EXPECT_EQ(back.kind, event.kind);
        EXPECT_EQ(back.text, event.text);
        EXPECT_EQ(back.caption, event.caption);
        EXPECT_EQ(back.percent, event.percent);
        EXPECT_EQ(back.percentText, event.percentText);
        EXPECT_EQ(back.command, event.command);
        EXPECT_EQ(back.reply, event.reply);
        EXPECT_EQ(back.variables, event.variables);
    }
}

TEST(EventJsonTest, StatesAndTheDialogsOwnResultsAreNotShown) {
    EXPECT_FALSE(EventJson::FromEvent(Event::State(1010, true), ""));
    EXPECT_FALSE(EventJson::FromEvent(Event::Result({"send", Outcome::Succeeded, ""}), ""));
}

TEST(EventJsonTest, TheResultCarriesWhatTheRunProves) {
    RunVerdict verdict("update", EXIT_OK, "");
    verdict.model = "TR3000";
    verdict.node = "/dev/hidraw3";
    verdict.versionChecked = true;
    verdict.versionAfter = "2.1";
    verdict.sentCrc32 = 0x0123ABCD;
    verdict.framesSent = 42;
    const auto object = EventJson::FromVerdict(verdict, "", EventJson::Clock::now());
    EXPECT_EQ(object["event"], "result");
    EXPECT_EQ(object["ok"], true);
    // The object is const, where [] on a key it lacks is undefined: an unknown version has to be
    // written as null, not left out.
    EXPECT_TRUE(object["version_before"].is_null());  // the unit told none
    EXPECT_EQ(object["sent_crc32"], "0x0123ABCD");
    EXPECT_EQ(object["frames_sent"], 42);

    const auto parsed = EventJson::Parse(EventJson::Line(object));
    ASSERT_TRUE(parsed && parsed->verdict);
    EXPECT_EQ(parsed->verdict->node, "/dev/hidraw3");
    EXPECT_EQ(parsed->verdict->versionAfter, "2.1");
    EXPECT_EQ(parsed->verdict->sentCrc32, 0x0123ABCDu);
    EXPECT_EQ(parsed->verdict->framesSent, 42u);

    // No transfer, no CRC.
    const auto refused = EventJson::FromVerdict(RunVerdict("update", EXIT_FAILED, "no"), "", EventJson::Clock::now());
    // Unlike the unknown version, the key itself is absent, so a reader must look for it first.
    EXPECT_FALSE(refused.contains("sent_crc32"));
}

TEST(EventJsonTest, WhatIsNoEventLineIsNotTakenForOne) {
    for (const char* line : {"", "not json", "[1,2]", "{\"t\":1}", "{\"event\":\"nonsense\"}"}) {
        SCOPED_TRACE(line);
        const auto parsed = EventJson::Parse(line);
        // Parse may refuse a line outright or return a result with neither event nor verdict; a
        // caller has to check for both. The last two lines are valid JSON objects and still no
        // event.
        EXPECT_TRUE(!parsed || (!parsed->event && !parsed->verdict));
    }
}

}  // namespace
