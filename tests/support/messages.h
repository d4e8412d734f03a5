#pragma once
// The program's message texts, as the tests expect them, and messages a
// command showed checked against expected texts that may hold %DIR% for the
// program directory and * for the system's own words, which differ between
// systems.

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace text {

inline const QString kMissingStateDir = QStringLiteral(
    "Put this tool in the ePSXe directory! If it is... then you don't have a 'sstates' "
    "directory. Correct this to run program.");
inline const QString kPressF3 = QStringLiteral("When ePSXe starts, press F3 to load state.");
inline const QString kFileOperationFailed =
    QStringLiteral("File operation failed... Do the files exist still?");
inline const QString kSelectAndLoad =
    QStringLiteral("ePSXe will now load in BIOS, select state(s) with F2, and press F3 to load.");
// Followed by the system's reason.
inline const QString kNotStarted = QStringLiteral("ePSXe could not be started.\r\n\r\n");
inline const QString kOneNotFound = QStringLiteral("One of the file's not found");
// Followed by the path and the system's reason.
inline const QString kPictureNotSaved = QStringLiteral("The picture could not be saved:\r\n");
// Followed by one line for each picture.
inline const QString kPicturesNotWritten = QStringLiteral("These pictures could not be written:");

// The start-up message when no place has a state directory: the places
// looked in, one to a line, follow it.
inline QString missingStateDir(const QStringList& stateDirs)
{
    QStringList places;
    for (const QString& dir : stateDirs)
        places.append(QDir::toNativeSeparators(dir));
    return kMissingStateDir + QStringLiteral("\r\n\r\nLooked for it in:\r\n") +
           places.join(QStringLiteral("\r\n"));
}

// A launch that found no emulator, with the directories it looked in; each
// may be "%DIR%".
inline QString emulatorNotFound(const QStringList& dirs)
{
    QStringList places;
    for (const QString& dir : dirs)
        places.append(QDir::toNativeSeparators(dir));
#ifdef Q_OS_WIN
    const QString names = QStringLiteral("epsxe.exe");
#else
    const QString names = QStringLiteral("epsxe_x64, ePSXe or epsxe");
#endif
    return QStringLiteral("ePSXe could not be started. Nothing was copied.\r\n\r\nNo ") + names +
           QStringLiteral(" was found in:\r\n") + places.join(QStringLiteral("\r\n"));
}

// A launch's own text, then the earlier launch-ID files it kept in the trash.
inline QString withTrash(const QString& text, const QStringList& trashed)
{
    if (trashed.isEmpty())
        return text;
    return text +
           QStringLiteral("\r\n\r\nEarlier SLUS_999.99 states that were nowhere else are "
                          "in the trash: ") +
           trashed.join(QStringLiteral(", "));
}

} // namespace text

namespace fixture {

inline bool matches(const QString& actual, QString pattern, const QString& programDir)
{
    pattern.replace(QStringLiteral("%DIR%"), QDir::toNativeSeparators(programDir));
    QString re = QRegularExpression::escape(pattern);
    re.replace(QStringLiteral("\\*"), QStringLiteral("[^\r\n]+"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(actual).hasMatch();
}

inline bool allMatch(const QStringList& actual, const QStringList& patterns,
                     const QString& programDir)
{
    if (actual.size() != patterns.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (!matches(actual[i], patterns[i], programDir))
            return false;
    }
    return true;
}

// The texts one to a line, with their line breaks visible, for a failure.
inline QString shown(const QStringList& texts)
{
    QString joined = texts.join(QStringLiteral("\n  | "));
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    return QStringLiteral("\n  | ") + joined;
}

} // namespace fixture
