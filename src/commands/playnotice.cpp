/*
 * Keeps one small text file of notices, at most one for each state directory, between the game run
 * that leaves them and the window that takes them. Leaving and taking both read the whole file
 * into lines, change the line whose directory matches, and write everything back. Directories are
 * compared in the form key() gives them, so both sides must go through it. Lines that do not parse
 * are skipped on reading and so vanish at the next write.
 */
#include "commands/playnotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace commands {

namespace {

const QString kNoticeFile = QStringLiteral("play-notices.txt");
// More than any player has state directories; a file that grew past it is
// not ours.
constexpr qint64 kMostBytes = 64 * 1024;

// One line a state directory: its path, the time and the reason, each
// percent-encoded so that no tab or line break of theirs splits the line.
struct Line {
    QString stateDir;
    PlayNotice notice;
};

QByteArray encode(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString decode(const QByteArray& bytes)
{
    return QUrl::fromPercentEncoding(bytes);
}

std::vector<Line> readLines(const QString& path)
{
    std::vector<Line> lines;
    QFile f(path);
    // A file that is missing, unreadable or too big counts as holding no notices, so the next
    // notice left starts a new list.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMostBytes)
        return lines;
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (const QByteArray& r : raw) {
        const QList<QByteArray> fields = r.split('\t');
        // Encoded fields hold no tab, so a whole line splits into exactly three; the empty piece
        // after the last line break gives one field and is dropped here.
        if (fields.size() != 3)
            continue;
        Line line{decode(fields[0]),
                  {QDateTime::fromString(decode(fields[1]), Qt::ISODate), decode(fields[2])}};
        if (!line.stateDir.isEmpty() && line.notice.when.isValid() && !line.notice.reason.isEmpty())
            lines.push_back(std::move(line));
    }
    return lines;
}

platform::Failure writeLines(const QString& path, const std::vector<Line>& lines)
{
    // With the last notice taken the file itself goes; one that is already missing counts as
    // success.
    if (lines.empty()) {
        QFile f(path);
        if (f.exists() && !f.remove())
            return platform::fileFailure(f, path);
        return {};
    }
    QByteArray text;
    for (const Line& l : lines)
        text += encode(l.stateDir) + '\t' + encode(l.notice.when.toString(Qt::ISODate)) + '\t' +
                encode(l.notice.reason) + '\n';
    // QSaveFile puts the new text in place only at commit, so a write that fails leaves the
    // earlier notices whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        return platform::fileFailure(f, path);
    return {};
}

// The same directory however it was spelled.
QString key(const QString& stateDir)
{
    // "/games/x/../sstates/" becomes "/games/sstates"; symbolic links are not followed, so a path
    // through one stays a different key.
    return QDir::cleanPath(QDir(stateDir).absolutePath());
}

} // namespace

QString playNoticeDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("vorlin"));
}

platform::Failure leavePlayNotice(const QString& noticeDir, const QString& stateDir,
                                  const PlayNotice& notice)
{
    if (!QDir().mkpath(noticeDir))
        return platform::failureAt(
            noticeDir, platform::failure::kPathFileAccess,
            QCoreApplication::translate("PlayNotice", "The folder cannot be made"));
    const QString path = QDir(noticeDir).filePath(kNoticeFile);
    std::vector<Line> lines = readLines(path);
    const QString dir = key(stateDir);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&dir](const Line& l) { return l.stateDir == dir; }),
                lines.end());
    // In UTC the ISO text ends in "Z" and reads back as the same moment, even if the time zone
    // changes in between.
    lines.push_back({dir, {notice.when.toUTC(), notice.reason}});
    return writeLines(path, lines);
}

std::optional<PlayNotice> takePlayNotice(const QString& noticeDir, const QString& stateDir)
{
    const QString path = QDir(noticeDir).filePath(kNoticeFile);
    if (!QFile::exists(path))
        return std::nullopt;
    std::vector<Line> lines = readLines(path);
    const QString dir = key(stateDir);
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&dir](const Line& l) { return l.stateDir == dir; });
    if (it == lines.end())
        return std::nullopt;
    // Copied first, since erasing the line ends the iterator.
    const PlayNotice notice = it->notice;
    lines.erase(it);
    // Where it cannot be taken away it may be said again: better than never.
    static_cast<void>(writeLines(path, lines));
    return notice;
}

QString playNoticeStatus(const PlayNotice& notice)
{
    const QLocale locale;
    return QCoreApplication::translate("PlayNotice",
                                       "Earlier versions were not kept during the game of %1")
        .arg(locale.toString(notice.when.toLocalTime(), QLocale::ShortFormat));
}

} // namespace commands
