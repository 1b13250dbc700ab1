/*
 * Create opens the new file and starts a queue, whose thread makes the later writes. Commit drains
 * the queue and destroys it, which joins the thread, and only then reads m_intact and touches the
 * file, so neither needs a lock.
 */
#include "base/QueuedFile.h"

bool QueuedFile::Create(const std::filesystem::path& file, const std::string& first, std::string& problem) {
    m_path = file;
    if (!m_file.Create(file) || (!first.empty() && !m_file.Write(first))) {
        problem = m_file.Problem();
        return false;
    }
    m_queue = std::make_unique<OutputQueue>(m_capacity);
    return true;
}

void QueuedFile::Write(std::string piece) {
    if (m_queue) {
        // The earlier result is combined last, so one failed piece keeps m_intact false whatever
        // follows.
        m_queue->Post([this, piece = std::move(piece)] { m_intact = m_file.Write(piece) && m_intact; });
    }
}

bool QueuedFile::Commit(std::string& problem) {
    if (!m_queue) {
        problem = m_path.string() + ": not created";
        return false;
    }
    m_queue->Drain();
    const std::uint64_t lost = m_queue->Lost();
    m_queue.reset();
    // Even one lost piece refuses the commit, as the file would have a gap.
    if (!m_intact || lost > 0 || !m_file.Commit(ReplacingFile::Durability::Synced)) {
        problem = m_file.Problem();
        if (problem.empty()) {
            problem = m_path.string() + ": " + std::to_string(lost) + " " + m_what + " could not be written in time";
        }
        problem += "; the file was left as it was";
        m_file.Discard();
        return false;
    }
    return true;
}
