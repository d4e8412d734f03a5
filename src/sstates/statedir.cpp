#include "sstates/statedir.h"

#include "platform/names.h"
#include "sstates/names.h"

#include <algorithm>

namespace sstates {

namespace {

// Constant from the start: names are built while other files' constants
// are made.
constexpr QLatin1String kPictureEnding(".pic");

} // namespace

QString StateDir::stateName(const QString& gameId, int slot)
{
    return gameId + slotExtension(slot);
}

bool StateDir::isStateName(const QString& name)
{
    if (name.size() != kGameIdLength + 4 || name.at(kGameIdLength) != QLatin1Char('.'))
        return false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (name.endsWith(slotExtension(slot)))
            return !name.startsWith(QLatin1Char('.'));
    }
    return false;
}

int StateDir::slotOf(const QString& stateName)
{
    return stateName.back().digitValue() + 1;
}

QString StateDir::pictureName(const QString& stateName)
{
    return stateName + kPictureEnding;
}

bool StateDir::isPictureName(QStringView fileName)
{
    return fileName.endsWith(kPictureEnding);
}

QString StateDir::stateOf(const QString& fileName)
{
    return isPictureName(fileName) ? fileName.chopped(kPictureEnding.size()) : fileName;
}

QString StateDir::filePath(const QString& fileName) const
{
    // Names come from the directory's own listing or are built from a listed
    // ID, so they never hold a separator; keep it that way for any caller by
    // refusing to let a name climb out of the directory. A NUL would end the
    // name early for the system, and "", "." and ".." would name the
    // directory itself or its parent.
    QString name = fileName;
    for (QChar& c : name) {
        if (platform::isSeparator(c) || c == QChar(u'\0'))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QString(std::max<qsizetype>(name.size(), 1), QLatin1Char('_'));
    return m_path + QLatin1Char('/') + name;
}

platform::FileStat StateDir::stat(const QString& fileName) const
{
    platform::FileStat file = platform::statFile(filePath(fileName));
    file.name = fileName;
    return file;
}

} // namespace sstates
