#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Event.h"
#include "base/UniqueFd.h"
#include "dialog/EventLog.h"

// Every session's log, kept on disk while it happens: one file per start in
// the user's state folder, the entries in the form Save Log writes, after a
// header. A closed window or a crash does not take the record with it.
//
// Posting never waits for the disk: entries are taken as they come and
// appended by a thread of its own, in batches. A file that cannot be made or
// written is told once, as a detail, and the session goes on without it; one
// that could not be written is removed. Of the session files in the folder
// (regular files only: a link of that name is not one) the newest KEPT_FILES
// stay; older ones are removed when a session starts.
class SessionLog : public EventSubscriber {
public:
    static constexpr std::size_t KEPT_FILES = 30;
    // Entries waiting for the disk at most; beyond that the file says how
    // many it missed.
    static constexpr std::size_t MAX_WAITING = 100000;

    // $XDG_STATE_HOME/brevantolemory/logs, or ~/.local/state/brevantolemory/logs.
    static std::filesystem::path DefaultFolder();

    // Starts keeping what `log` holds from now on in a new file of `folder`;
    // the header's lines go first.
    SessionLog(EventLog& log, std::filesystem::path folder, std::vector<std::string> header);
    // Writes what is left, then ends the writer.
    ~SessionLog() override;
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    void Deliver(const Event& event) override;

    const std::filesystem::path& Folder() const { return m_folder; }
    // The file of this session (once the writer has made it).
    std::filesystem::path File() const;

private:
    struct Entry {
        Event::Kind kind;
        std::chrono::system_clock::time_point time;
        std::string text;
        std::string caption;
    };

    void Run(const std::stop_token& stop);
    bool Open();
    void RemoveOldFiles() const;
    // Appends what is waiting; false once the file failed.
    bool WriteWaiting();
    void Fail(const std::string& what, int error);

    EventLog& m_log;
    std::filesystem::path m_folder;
    std::filesystem::path m_file;  // under m_mutex
    std::vector<std::string> m_header;
    UniqueFd m_fd;
    EventLog::LineFormat m_format;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_waiting;
    std::vector<Entry> m_entries;
    std::size_t m_missed = 0;
    bool m_failed = false;

    // Last: it starts once everything above is there, and ends first.
    EventLog::Subscription m_subscription;
    std::jthread m_writer;
};
