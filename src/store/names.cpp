#include "store/names.h"

#include <QDir>
#include <QFileInfo>

namespace store {

QString slotExtension(int slot)
{
    return QStringLiteral(".00") + QString::number(slot - 1);
}

QString stateFileName(const QString& gameId, int slot)
{
    return gameId + slotExtension(slot);
}

QString thumbnailFileName(const QString& gameId, int slot)
{
    return stateFileName(gameId, slot) + QStringLiteral(".pic");
}

QString exportFileName(const QString& gameId, int slot)
{
    return stateFileName(gameId, slot) + QStringLiteral(".bmp");
}

QString gameIdOf(const QString& fileName)
{
    return fileName.left(kGameIdLength);
}

QString stateDirectory(const QString& programDir)
{
    return QDir(programDir).filePath(kStateDirName);
}

QString statePath(const QString& programDir, const QString& fileName)
{
    // Names come from the state directory's own listing or are built from a
    // listed ID, so they never hold a separator; keep it that way for any
    // caller by refusing to let a name climb out of the directory.
    QString name = fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
#ifdef Q_OS_WIN
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
#endif
    return stateDirectory(programDir) + QLatin1Char('/') + name;
}

QStringList emulatorNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("epsxe.exe")};
#else
    return {QStringLiteral("epsxe_x64"), QStringLiteral("ePSXe"), QStringLiteral("epsxe")};
#endif
}

QString emulatorPath(const QString& programDir)
{
    const QDir dir(programDir);
    const QStringList names = emulatorNames();
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return dir.filePath(names.first());
}

} // namespace store
