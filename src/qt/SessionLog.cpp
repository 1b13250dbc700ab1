#include "qt/SessionLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "base/SystemError.h"
#include "base/WriteAll.h"

namespace {

constexpr const char* FILE_PREFIX = "session-";
constexpr const char* FILE_SUFFIX = ".log";
// After a batch the writer lets entries gather this long before the next:
// a busy cycle costs a few writes a second, not one an entry.
constexpr std::chrono::milliseconds BATCH_PAUSE{200};
constexpr int MAX_NAME_ATTEMPTS = 100;
// Owner only: the log may name the units and what was sent to them.
constexpr mode_t FILE_MODE = 0600;

// "session-2026-12-16_07-06-39-4242.log": when it started, in local time,
// and which process wrote it, so two starts in one second get a file each.
std::string FileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string(FILE_PREFIX) + stamp + "-" + std::to_string(::getpid()) + FILE_SUFFIX;
}

// A file of ours: a link of that name, whatever it points to, is not one,
// and neither counts among the kept files nor is removed.
bool IsSessionFile(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    return entry.is_regular_file(error) && !entry.is_symlink(error) && name.starts_with(FILE_PREFIX) &&
           name.ends_with(FILE_SUFFIX);
}

}  // namespace

std::filesystem::path SessionLog::DefaultFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories ignore a relative path here.
    const std::filesystem::path base = !state.isEmpty() && QDir::isAbsolutePath(state)
                                           ? std::filesystem::path(QFile::encodeName(state).toStdString())
                                           : std::filesystem::path(QFile::encodeName(QDir::homePath()).toStdString()) /
                                                 ".local" / "state";
    return base / "brevantolemory" / "logs";
}

SessionLog::SessionLog(EventLog& log, std::filesystem::path folder, std::vector<std::string> header)
    : m_log(log), m_folder(std::move(folder)), m_file(m_folder / FileName()), m_header(std::move(header)) {
    m_subscription = log.Subscribe(*this);
    m_writer = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

SessionLog::~SessionLog() {
    // Nothing more comes in; the writer then writes what there is and ends.
    m_subscription.Reset();
    m_writer.request_stop();
    m_writer.join();
}

std::filesystem::path SessionLog::File() const {
    const std::lock_guard lock(m_mutex);
    return m_file;
}

void SessionLog::Deliver(const Event& event) {
    if (!EventLog::IsKept(event.Type())) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed) {
            return;
        }
        if (m_entries.size() >= MAX_WAITING) {
            ++m_missed;
            return;
        }
        wake = m_entries.empty();
        const BoxEvent* box = event.As<BoxEvent>();
        m_entries.push_back({event.Type(), event.wallTime, event.Text(), box != nullptr ? box->caption : std::string()});
    }
    if (wake) {
        m_waiting.notify_one();
    }
}

void SessionLog::Run(const std::stop_token& stop) {
    if (!Open()) {
        return;
    }
    RemoveOldFiles();
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_waiting.wait(lock, stop, [this] { return !m_entries.empty(); });
            stopping = stop.stop_requested();
        }
        if (!WriteWaiting() || stopping) {
            return;
        }
        std::unique_lock lock(m_mutex);
        m_waiting.wait_for(lock, stop, BATCH_PAUSE, [] { return false; });
    }
}

bool SessionLog::Open() {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error) {
        Fail("made", error.value());
        return false;
    }
    // Another window of this process may have started in the same second.
    const std::filesystem::path wanted = File();
    std::filesystem::path file = wanted;
    for (int attempt = 2;; ++attempt) {
        m_fd.Reset(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, FILE_MODE));
        if (m_fd.IsValid() || errno != EEXIST || attempt > MAX_NAME_ATTEMPTS) {
            break;
        }
        file = wanted.parent_path() / (wanted.stem().string() + "-" + std::to_string(attempt) + FILE_SUFFIX);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_file = file;
    }
    if (!m_fd.IsValid()) {
        Fail("made", errno);
        return false;
    }
    std::string header;
    for (const std::string& line : m_header) {
        header += line;
        header += '\n';
    }
    if (!WriteAll(m_fd.Get(), header)) {
        Fail("written", errno);
        return false;
    }
    return true;
}

// The oldest go, by when they were last written; this session's file stays.
void SessionLog::RemoveOldFiles() const {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    std::error_code error;
    const std::filesystem::path current = File();
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (IsSessionFile(entry) && entry.path() != current) {
            files.emplace_back(entry.last_write_time(error), entry.path());
        }
    }
    if (files.size() < KEPT_FILES) {
        return;
    }
    std::sort(files.begin(), files.end());
    const std::size_t excess = files.size() - (KEPT_FILES - 1);
    for (std::size_t i = 0; i < excess; ++i) {
        std::filesystem::remove(files[i].second, error);
    }
}

bool SessionLog::WriteWaiting() {
    std::vector<Entry> entries;
    std::size_t missed = 0;
    {
        const std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
        missed = std::exchange(m_missed, 0);
    }
    std::string text;
    for (const Entry& entry : entries) {
        m_format.Append(text, entry.kind, entry.time, entry.text, entry.caption);
    }
    if (missed > 0) {
        m_format.Append(text, Event::Kind::Detail, std::chrono::system_clock::now(),
                        std::to_string(missed) + " entries came faster than the disk took them and are not here", "");
    }
    if (!WriteAll(m_fd.Get(), text)) {
        Fail("written", errno);
        return false;
    }
    return true;
}

void SessionLog::Fail(const std::string& what, int error) {
    {
        const std::lock_guard lock(m_mutex);
        m_failed = true;
        m_entries.clear();
    }
    // A file that could not be written holds at most a part of the session
    // (nothing, on a full disk): it goes, as the detail says.
    if (m_fd.IsValid()) {
        m_fd.Reset();
        ::unlink(File().c_str());
    }
    // Posted without the lock: the detail comes back here and is dropped.
    m_log.Detail("The session log " + File().string() + " could not be " + what + ": " + ErrnoText(error) +
                 "; this session is not kept there");
}
