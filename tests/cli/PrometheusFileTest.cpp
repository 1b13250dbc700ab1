// The Prometheus text of status --prometheus in the process: numbers as
// gauges, status flags one series each, the alarm always present, other
// texts as a label, and a unit without a decoded reply left out.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "cli/PrometheusFile.h"

namespace {

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

TEST(PrometheusFileTest, EachKindOfValueBecomesItsSeries) {
    const PrometheusFile::Unit unit{"TR\"3000", "/dev/hidraw0",
                                    {{"input.voltage", "230.5"}, {"ups.status", "OB LB"}, {"ups.type", "online"}}};
    const PrometheusFile::Unit silent{"TQ", "/dev/ttyS0", {}};
    const std::string text = PrometheusFile::Text({unit, silent});
    const std::string labels = "{model=\"TR\\\"3000\",node=\"/dev/hidraw0\"";
    struct Case {
        const char* what;
        std::string line;
    };
    for (const Case& c : {Case{"help", "# HELP input_voltage input.voltage of the UPS, from its reply to Q1"},
                          Case{"type", "# TYPE input_voltage gauge"},
                          Case{"number", "input_voltage" + labels + "} 230.5"},
                          Case{"flag set", "ups_status" + labels + ",flag=\"OB\"} 1"},
                          Case{"flag set", "ups_status" + labels + ",flag=\"LB\"} 1"},
                          Case{"flag clear", "ups_status" + labels + ",flag=\"OL\"} 0"},
                          Case{"no alarm", "ups_alarm" + labels + "} 0"},
                          Case{"text", "ups_type" + labels + ",value=\"online\"} 1"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Has(text, c.line)) << text;
    }
    EXPECT_EQ(text.find("/dev/ttyS0"), std::string::npos) << "no samples made up for a unit without a reply";
}

TEST(PrometheusFileTest, WrittenWholeOrNotAtAll) {
    TempDir dir;
    std::string problem;
    const auto file = dir.Path() / "ups.prom";
    ASSERT_TRUE(PrometheusFile::Write(file, {{"TR", "n", {{"ups.alarm", "UPS failed"}}}}, problem)) << problem;
    EXPECT_TRUE(Has(ReadFileBytes(file), "ups_alarm{model=\"TR\",node=\"n\"} 1"));
    EXPECT_FALSE(PrometheusFile::Write(dir.Path() / "missing" / "ups.prom", {}, problem));
    EXPECT_FALSE(problem.empty());
}

}  // namespace
