/*
 * Gathers the messages of the running case in one string, which is emptied when a case starts,
 * extended by each part result and written out beside the outcome when the case ends.
 */
#include "CaseResultFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

std::string CaseResultFiles::FileName(const testing::TestInfo& test) {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

void CaseResultFiles::OnTestStart(const testing::TestInfo&) { m_log.clear(); }

void CaseResultFiles::OnTestPartResult(const testing::TestPartResult& result) {
    const char* file = result.file_name();
    m_log += std::string(file != nullptr ? file : "") + ":" + std::to_string(result.line_number()) + ": " +
             result.message() + "\n";
}

void CaseResultFiles::OnTestEnd(const testing::TestInfo& test) {
    const testing::TestResult& result = *test.result();
    const char* outcome = result.Skipped() ? "skipped" : result.Failed() ? "failed" : "passed";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(result.elapsed_time()) / 1000.0);
    const std::filesystem::path base = m_dir / FileName(test);
    // Each temporary stream is closed at the end of its statement, so the log is complete before
    // the .result file is opened.
    std::ofstream(base.string() + ".log") << m_log;
    std::ofstream(base.string() + ".result") << outcome << " " << seconds << "\n";
}
