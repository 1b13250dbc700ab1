/*
 * Keeps one model's sent commands and a position for stepping through them. m_position equal to
 * the size means nothing is recalled: with three commands it rests at 3, and the first step back
 * returns index 2.
 */
#include "qt/CommandHistory.h"

#include "qt/WindowSettings.h"

void CommandHistory::SetModel(const QString& model) {
    m_model = model;
    m_commands = m_settings.Commands(model);
    if (m_commands.size() > LIMIT) {
        m_commands = m_commands.mid(m_commands.size() - LIMIT);
    }
    m_position = m_commands.size();
}

void CommandHistory::Add(const QString& command) {
    // A repeat of the newest is not stored again, but recalling still restarts from the end.
    if (!command.isEmpty() && (m_commands.isEmpty() || m_commands.constLast() != command)) {
        m_commands.append(command);
        while (m_commands.size() > LIMIT) {
            m_commands.removeFirst();
        }
        m_settings.SetCommands(m_model, m_commands);
    }
    m_position = m_commands.size();
    m_typed.clear();
}

std::optional<QString> CommandHistory::Older(const QString& typed) {
    if (m_position == 0) {
        return std::nullopt;
    }
    // The typed text is saved on leaving the end, so further steps back do not overwrite it.
    if (m_position == m_commands.size()) {
        m_typed = typed;
    }
    --m_position;
    return m_commands.at(m_position);
}

std::optional<QString> CommandHistory::Newer() {
    if (m_position >= m_commands.size()) {
        return std::nullopt;
    }
    ++m_position;
    return m_position == m_commands.size() ? m_typed : m_commands.at(m_position);
}
