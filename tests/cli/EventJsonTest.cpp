// The JSON Lines of --json in the process: every kind of event and the
// result written and read back, bytes of any value surviving the trip.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Exchanges.h"
#include "cli/EventJson.h"

namespace {

// Seven bytes: "caf", 0xE9, a blank, 0x01 and 0xFF. Neither 0xE9 before a blank nor 0xFF is valid
// UTF-8, which JSON text has to be, so the value survives only if it is converted on the way out
// and back.
const std::string LATIN1("caf\xE9 \x01\xFF", 7);

TEST(EventJsonTest, EveryShownEventComesBackAsItWent) {
    const Event events[] = {
        LineEvent{LATIN1},
        DetailEvent{"a reason"},
        BoxEvent{"BE CAREFUL!", "Brevantolemory"},
        ProgressEvent{1, 2, 37, "37 %"},
        ExchangeSaying("Q1", true, "(230.0 ...\r", {{"input.voltage", "230.0"}, {"ups.status", "OL"}}),
        ExchangeSaying("Q1", true, "junk\r", {}, "a Q1 reply starts with '('"),
        // A reply the table decodes comes back with every value it has.
        ExchangeOf("Q1", true, "(230.0 229.0 230.0 021 50.0 2.27 25.0 00001001\r"),
    };
    // What each kind holds, to compare the two ways.
    const auto fields = [](const Event& event) {
        const auto* box = event.As<BoxEvent>();
        const auto* progress = event.As<ProgressEvent>();
        const auto* exchange = event.As<ExchangeEvent>();
        return std::tuple(event.Text(), box ? box->caption : "", progress ? progress->percent : 0,
                          progress ? progress->text : "", exchange ? exchange->command : "",
                          exchange ? exchange->reply : "", exchange ? ValueTexts(*exchange) : decltype(ValueTexts(*exchange)){},
                          exchange ? exchange->problem : "");
    };
    for (const Event& event : events) {
        SCOPED_TRACE(event.Text() + (event.As<ExchangeEvent>() ? event.As<ExchangeEvent>()->command : ""));
        const auto object = EventJson::FromEvent(event, "u1");
        ASSERT_TRUE(object);
        const std::string line = EventJson::Line(*object);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = EventJson::Parse(line);
        ASSERT_TRUE(parsed && parsed->event) << line;
        EXPECT_EQ(parsed->unit, "u1");
        const Event& back = *parsed->event;
        EXPECT_EQ(back.Type(), event.Type());
        EXPECT_EQ(fields(back), fields(event));
    }
}

TEST(EventJsonTest, StatesAndTheDialogsOwnResultsAreNotShown) {
    EXPECT_FALSE(EventJson::FromEvent(StateEvent{1010, true}, ""));
    EXPECT_FALSE(EventJson::FromEvent(OperationResult{Operation::Send, Outcome::Succeeded, ""}, ""));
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
