#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/RoutineLines.h"
#include "cli/TextDigest.h"
#include "cli/TransferProgress.h"

struct CliOptions;

// update for people: the readiness answer, a summary once the transfer
// starts ("Updating the UPS firmware from fw.s19: 3976 data frames"), the
// frames as a progress line, the closing lines and box, and what went
// wrong: every line of the log but the routine ones (RoutineLines). What
// the version check and the command line tell after the closing comes at
// the end, the check's verdict last of all (the run's last word, which the
// text output prints).
class UpdateDigest : public TextDigest {
public:
    explicit UpdateDigest(const CliOptions& options);

    void Take(const Event& event, Sink& sink) override;
    void Finish(const RunVerdict& verdict, Sink& sink) override;

private:
    void TakeLine(const std::string& line, Sink& sink);
    void TakeDetail(const std::string& text, Sink& sink);
    void TakeProgress(const Event& event, const ProgressEvent& progress, Sink& sink);
    void Summarise(std::size_t frames, Sink& sink);

    std::string m_file;
    std::string m_firmware;  // "UPS", "USB card"
    RoutineLines m_routine;
    // The readiness answers that let it start.
    std::set<std::string> m_readyLines;
    TransferProgress m_progress;
    bool m_summarised = false;
    bool m_closingNext = false;  // the closing report's line comes next
    bool m_closed = false;
    std::vector<std::string> m_afterClosing;  // details after the closing report, for the end
};
