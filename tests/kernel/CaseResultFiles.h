#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Writes each case's outcome as files of its own, for the host to hand to
// ctest case by case: <dir>/<name>.result holds "passed", "failed" or
// "skipped" and the case's seconds, <dir>/<name>.log its failures and skip
// messages. '/' in a name becomes '.'.
class CaseResultFiles : public testing::EmptyTestEventListener {
public:
    explicit CaseResultFiles(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    static std::string FileName(const testing::TestInfo& test);

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestPartResult(const testing::TestPartResult& result) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    std::filesystem::path m_dir;
    std::string m_log;
};
