// The rows of cycle --csv in the process: fields as RFC 4180 writes them,
// one row per exchange, and the old file kept until the cycle's file is whole.
#include <gtest/gtest.h>

#include <string>

#include "Exchanges.h"
#include "TempDir.h"
#include "cli/CycleCsv.h"
#include "cli/Q1Variables.h"

namespace {

// A comma, a quote, a CR or an LF makes quotes necessary, and a quote inside is doubled: say "hi"
// becomes "say ""hi""". An empty text stays empty, without quotes.
TEST(CycleCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string text;
        std::string field;
    };
    for (const Case& c : {Case{"Q1", "Q1"}, Case{"", ""}, Case{"a,b", "\"a,b\""}, Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
                          Case{"two\nlines", "\"two\nlines\""}, Case{"cr\r", "\"cr\r\""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CycleCsv::Field(c.text), c.field);
    }
}

TEST(CycleCsvTest, OneRowPerExchangeWithItsVariablesInTheirColumns) {
    TempDir dir;
    const auto file = dir.Write("cycle.csv", "old\r\n");
    CycleCsv csv;
    std::string problem;
    ASSERT_TRUE(csv.Create(file, true, problem)) << problem;
    csv.Take("u1", LineEvent{"not an exchange"});
    csv.Take("u1", ExchangeSaying("Q1", true, "(230.0\r", {{"ups.load", "17"}, {"input.voltage", "230.0"}}));
    csv.Take("u2", ExchangeSaying("V", false, "", {}));
    EXPECT_EQ(ReadFileBytes(file), "old\r\n");  // until the cycle is over
    ASSERT_TRUE(csv.Commit(problem)) << problem;

    const std::string text = ReadFileBytes(file);
    const std::vector<std::string>& names = Q1VariableNames();
    std::string header = "unit,time,command,reply";
    for (const std::string& name : names) {
        header += "," + name;
    }
    ASSERT_EQ(text.rfind(header + "\r\n", 0), 0u) << text;
    std::vector<std::string> rows;
    for (std::size_t at = header.size() + 2, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        rows.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(rows.size(), 2u) << text;
    // unit, time, command, reply without its CR, then the variables in header order.
    const auto fields = [](const std::string& row) {
        std::vector<std::string> out(1);
        for (const char c : row) {
            if (c == ',') {
                out.emplace_back();
            } else {
                out.back().push_back(c);
            }
        }
        return out;
    };
    const std::vector<std::string> q1 = fields(rows[0]);
    ASSERT_EQ(q1.size(), 4 + names.size());
    EXPECT_EQ(q1[0], "u1");
    EXPECT_EQ(q1[2], "Q1");
    EXPECT_EQ(q1[3], "(230.0");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string expected = names[i] == "ups.load" ? "17" : names[i] == "input.voltage" ? "230.0" : "";
        EXPECT_EQ(q1[4 + i], expected) << names[i];
    }
    EXPECT_EQ(fields(rows[1])[0], "u2");
    EXPECT_EQ(fields(rows[1])[2], "V");
}

TEST(CycleCsvTest, AFileThatCannotBeMadeSaysWhy) {
    CycleCsv csv;
    std::string problem;
    EXPECT_FALSE(csv.Create("/nonexistent-folder/cycle.csv", false, problem));
    EXPECT_NE(problem.find("/nonexistent-folder/cycle.csv"), std::string::npos) << problem;
    // After a failed Create there is nothing to put in place, so Commit fails too.
    EXPECT_FALSE(csv.Commit(problem));
}

}  // namespace
