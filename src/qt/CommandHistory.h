#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class WindowSettings;

// The commands sent to the selected device model, for recalling them with
// Up and Down in the command box. The newest LIMIT are kept per model in the
// window's settings. Recalling works like a shell's: Up goes back from what
// is being typed, Down forward to it again.
class CommandHistory {
public:
    static constexpr int LIMIT = 100;

    explicit CommandHistory(WindowSettings& settings) : m_settings(settings) {}

    // Takes the history of this model; recalling starts again from the end.
    void SetModel(const QString& model);
    // A command sent: it becomes the newest (a repeat of the newest is kept once).
    void Add(const QString& command);
    // The command before the one recalled now; `typed` is what the box holds,
    // given back by Newer() past the newest. Nothing when there is no older one.
    std::optional<QString> Older(const QString& typed);
    std::optional<QString> Newer();

    const QStringList& Commands() const { return m_commands; }

private:
    WindowSettings& m_settings;
    QString m_model;
    QStringList m_commands;
    // Index of the command recalled now; Count() while none is.
    qsizetype m_position = 0;
    QString m_typed;
};
