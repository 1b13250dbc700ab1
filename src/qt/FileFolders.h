#pragma once

#include <QString>

class WindowSettings;

// The folder each kind of file dialog opens in: the one it was last used
// in (kept between starts), else the kind's own default: the working folder
// for firmware files, the user's pictures folder for a chart and the
// documents folder for a log (the home folder where those are missing).
class FileFolders {
public:
    enum class Kind { UpsFirmware, UsbFirmware, Chart, Log };

    explicit FileFolders(WindowSettings& settings);

    QString Folder(Kind kind) const;
    // A file was chosen: its folder is the kind's from now on.
    void Remember(Kind kind, const QString& file);

    static QString DefaultFolder(Kind kind);

private:
    WindowSettings& m_settings;
};
