/*
 * Builds the names of a slot's files and looks on disk for the state directory and the emulator's
 * program. What depends on the emulator's build is asked of platform::emulatorBuild(), and nothing
 * is remembered between calls. The searches take directories in order of preference and stop at
 * the first hit; emulatorPath() and findEmulator() share emulatorIn() for the look into one
 * directory.
 */
#include "sstates/names.h"

#include "platform/names.h"
#include "sstates/statedir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sstates {

QString slotExtension(int slot)
{
    // One digit is expected after the fixed zeros: slot 5 gives ".004", but 11 would give ".0010".
    // The slot is not checked here.
    return QStringLiteral(".00") + QString::number(slot - 1);
}

QString stateFileName(const QString& gameId, int slot)
{
    return StateDir::stateName(gameId, slot);
}

QString thumbnailFileName(const QString& gameId, int slot)
{
    return StateDir::pictureName(StateDir::stateName(gameId, slot));
}

QString exportFileName(const QString& gameId, int slot)
{
    return stateFileName(gameId, slot) + QStringLiteral(".bmp");
}

std::optional<QString> decodeFileName(const QByteArray& bytes)
{
    return platform::decodeFileName(bytes);
}

qsizetype leadingUnits(QStringView text, qsizetype chars)
{
    qsizetype units = 0;
    for (qsizetype n = 0; n < chars && units < text.size(); ++n) {
        // Half a pair standing alone counts as one character, so each pass moves on and stays
        // within the text. With "A", a pair and "B", two characters take 1 + 2 = 3 units.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

qsizetype gameIdUnits(QStringView fileName)
{
    // Cut inside a character, the ID would be one that games differing in
    // that character share.
    return leadingUnits(fileName, kGameIdLength);
}

QString gameIdOf(const QString& fileName)
{
    return fileName.left(gameIdUnits(fileName));
}

QStringList emulatorDirectories(const QString& programDir, const QString& homeDir)
{
    const QString homeData = platform::emulatorBuild().homeDataDir;
    if (homeData.isEmpty())
        return {programDir};
    return {programDir, QDir(homeDir).filePath(homeData)};
}

QString stateDirectory(const QString& dir)
{
    return QDir(dir).filePath(kStateDirName);
}

QString findStateDirectory(const QStringList& dirs)
{
    for (const QString& dir : dirs) {
        const QString states = stateDirectory(dir);
        // A plain file of that name does not end the search; a link to a directory does.
        if (QFileInfo(states).isDir())
            return states;
    }
    return {};
}

QString statePath(const QString& stateDir, const QString& fileName)
{
    return StateDir(stateDir).filePath(fileName);
}

QStringList emulatorNames()
{
    return platform::emulatorBuild().executables;
}

namespace {

// The first of names in dir that is a file, and with `mustRun` executable too.
[[nodiscard]] QString emulatorIn(const QString& dir, const QStringList& names, bool mustRun)
{
    for (const QString& name : names) {
        const QString path = QDir(dir).filePath(name);
        const QFileInfo info(path);
        if (info.isFile() && (!mustRun || info.isExecutable()))
            return path;
    }
    return {};
}

} // namespace

QString emulatorPath(const QStringList& dirs)
{
    const QStringList names = emulatorNames();
    // The directory outweighs the name: a less preferred name in an earlier directory wins over
    // the preferred one in a later.
    for (const QString& dir : dirs) {
        if (QString path = emulatorIn(dir, names, false); !path.isEmpty())
            return path;
    }
    // Needs at least one name; dirs may be empty, and the path is then relative to the current
    // directory.
    return QDir(dirs.value(0)).filePath(names.first());
}

EmulatorSearch findEmulator(const QStringList& dirs, const QString& searchPath)
{
    const QStringList names = emulatorNames();
    EmulatorSearch search;
    const auto lookIn = [&](const QString& dir, bool mustRun) {
        // Paths are compared as cleaned text, so "/opt/e/" and "/opt/e" are looked in once.
        // Skipping loses nothing: where no file was found before, no executable one is found
        // either.
        if (search.lookedIn.contains(dir))
            return false;
        search.lookedIn.append(dir);
        search.path = emulatorIn(dir, names, mustRun);
        return !search.path.isEmpty();
    };
    for (const QString& dir : dirs) {
        if (lookIn(QDir::cleanPath(dir), false))
            return search;
    }
    if (!platform::emulatorBuild().onSearchPath)
        return search;
    const QStringList entries = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (QDir::isAbsolutePath(entry) && lookIn(QDir::cleanPath(entry), true))
            return search;
    }
    return search;
}

} // namespace sstates
