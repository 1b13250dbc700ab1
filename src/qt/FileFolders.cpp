/*
 * Picks the folder a file dialog opens in and remembers the last one used for each kind. The
 * settings store it under a key for the kind, and a default stands in when it is empty or no
 * longer a directory.
 */
#include "qt/FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "qt/WindowSettings.h"

namespace {

// These keys name the stored entries; changing one loses the folder remembered under it.
const char* KindKey(FileFolders::Kind kind) {
    switch (kind) {
    case FileFolders::Kind::UpsFirmware: return "upsFirmware";
    case FileFolders::Kind::UsbFirmware: return "usbFirmware";
    case FileFolders::Kind::Chart: return "chart";
    case FileFolders::Kind::Log: return "log";
    }
    return "other";
}

// writableLocation() may return an empty string or a folder that does not exist.
QString ExistingOrHome(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

}  // namespace

FileFolders::FileFolders(WindowSettings& settings) : m_settings(settings) {}

QString FileFolders::DefaultFolder(Kind kind) {
    switch (kind) {
    case Kind::UpsFirmware:
    case Kind::UsbFirmware: return QDir::currentPath();
    case Kind::Chart: return ExistingOrHome(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    case Kind::Log: return ExistingOrHome(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
    return QDir::homePath();
}

// A folder that has gone since (a demo's, a stick that was pulled) is not offered.
QString FileFolders::Folder(Kind kind) const {
    const QString last = m_settings.Folder(QLatin1String(KindKey(kind)));
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : DefaultFolder(kind);
}

void FileFolders::Remember(Kind kind, const QString& file) {
    // Stores the folder without the file name: "/data/fw/a.bin" gives "/data/fw".
    m_settings.SetFolder(QLatin1String(KindKey(kind)), QFileInfo(file).absolutePath());
}
