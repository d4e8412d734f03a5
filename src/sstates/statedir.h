#pragma once
// The state directory as the program sees it: the names the emulator gives
// a slot's files there, the path of every file in it, and its reading. A
// state's picture is its name with an ending, and that ending is written
// here alone.

#include "platform/listing.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <utility>

namespace sstates {

class StateDir {
  public:
    explicit StateDir(QString path)
        : m_path(std::move(path))
    {
    }
    [[nodiscard]] const QString& path() const { return m_path; }

    // "ID.000" for slot 1 up to "ID.004" for slot 5.
    [[nodiscard]] static QString stateName(const QString& gameId, int slot);
    // Whether name is a slot's state: an ID of kGameIdLength UTF-16 units,
    // then a slot's extension, and not hidden.
    [[nodiscard]] static bool isStateName(const QString& name);
    // The slot, 1 to 5, of a name isStateName() takes.
    [[nodiscard]] static int slotOf(const QString& stateName);
    // The picture the emulator writes beside a state.
    [[nodiscard]] static QString pictureName(const QString& stateName);
    [[nodiscard]] static bool isPictureName(QStringView fileName);
    // The state a picture belongs to; any other name as it is.
    [[nodiscard]] static QString stateOf(const QString& fileName);

    // A file of the directory. The name is taken as one path component:
    // one that would climb out of the directory or name it is made harmless.
    [[nodiscard]] QString filePath(const QString& fileName) const;
    [[nodiscard]] QString picturePath(const QString& stateName) const
    {
        return filePath(pictureName(stateName));
    }

    // The directory's ordinary files with their sizes, times and stamps.
    void forEachFile(const std::function<void(const platform::FileStat&)>& f) const
    {
        platform::forEachFile(m_path, f);
    }
    // One file of the directory as forEachFile() finds it, its name set.
    [[nodiscard]] platform::FileStat stat(const QString& fileName) const;
    // The names the game list takes, in the system's bytes; the system's
    // reason when the directory cannot be read.
    [[nodiscard]] QString
    forEachListedName(const std::function<void(const char* name, size_t size)>& f) const
    {
        return platform::forEachFileName(m_path, f);
    }

  private:
    QString m_path;
};

} // namespace sstates
