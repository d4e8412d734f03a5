#pragma once
// Helpers for the thumbnail and slot view tests: a platform that counts
// refreshes, and the odd things that may lie under a thumbnail's name.

#include "support/testprompt.h"
#include "support/window.h"
#include "thumbnail/encoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace thumbs {

// A thumbnail of game `game`, slot `slot`, unlike every other one.
inline QByteArray thumbnailOf(int game, int slot)
{
    return thumbnail::patternThumbnail(game * 10 + slot);
}

// Counts refreshes: each runs the pending events exactly once.
class CountingPlatform : public TestPrompt {
  public:
    void processPendingEvents() override
    {
        ++processed;
        TestPrompt::processPendingEvents();
    }
    int processed = 0;
};

// While it lives, the calling thread reads files by their permissions even
// as root: the capabilities that override them leave its effective set, to
// come back at the end. Elsewhere it does nothing.
class ReadByPermissions {
  public:
#ifdef Q_OS_LINUX
    ReadByPermissions()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ReadByPermissions()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }

  private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;

  public:
#else
    // Declared, not defaulted, so that an instance is no unused variable.
    ReadByPermissions() {}
#endif
    ReadByPermissions(const ReadByPermissions&) = delete;
    ReadByPermissions& operator=(const ReadByPermissions&) = delete;
};

// Rows for a table of what may lie under a thumbnail's name: "kind", and
// "decodes", whether a picture comes out of it.
inline void addOddFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("one byte short") << "short" << false;
    QTest::newRow("10 MB") << "10 MB" << true;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("dangling symlink") << "dangling" << false;
#ifdef Q_OS_WIN
    // QFile::link makes a shortcut there: a small ordinary file, no picture.
    QTest::newRow("shortcut to a thumbnail") << "link" << false;
#else
    QTest::newRow("symlink to a thumbnail") << "link" << true;
#endif
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("endless device") << "device" << false;
    QTest::newRow("unreadable") << "unreadable" << false;
#endif
}

struct OddFile {
    bool made = false;
    QString skip; // why this kind cannot be made here
};

// Lays out `kind` at path; `picture` is the thumbnail a readable kind holds.
// "link out" points out of the directory, at private.key beside it, as a
// link planted to have a private file carried off would. An unreadable file
// is unreadable only while a ReadByPermissions lives.
inline OddFile makeOddFile(const QString& kind, const QString& path, const QByteArray& picture)
{
    auto write = [](const QString& p, const QByteArray& content) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    auto made = [](bool ok, const QString& skip = {}) { return OddFile{ok, skip}; };
    const QString target = path + QStringLiteral(".target");
    if (kind == QLatin1String("empty"))
        return made(write(path, {}));
    if (kind == QLatin1String("short"))
        return made(write(path, picture.left(picture.size() - 1)));
    if (kind == QLatin1String("10 MB"))
        return made(write(path, picture + QByteArray(10 << 20, '\x7F')));
    if (kind == QLatin1String("directory"))
        return made(QDir(QFileInfo(path).path()).mkdir(QFileInfo(path).fileName()));
    if (kind == QLatin1String("dangling"))
        return made(QFile::link(target, path));
    if (kind == QLatin1String("link"))
        return made(write(target, picture) && QFile::link(target, path));
    if (kind == QLatin1String("link out")) {
        const QString secret =
            QFileInfo(QFileInfo(path).path()).dir().filePath(QStringLiteral("private.key"));
        return made(write(secret, "secret") && QFile::link(secret, path));
    }
#ifdef Q_OS_UNIX
    // No writer ever opens it: a plain open would wait for ever.
    if (kind == QLatin1String("fifo"))
        return made(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    if (kind == QLatin1String("device"))
        return made(QFile::link(QStringLiteral("/dev/zero"), path));
    if (kind == QLatin1String("unreadable")) {
        if (!write(path, picture) || !QFile::setPermissions(path, {}))
            return made(false);
        const ReadByPermissions asAnyone;
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            return made(true, QStringLiteral("root reads any file, and its override stays"));
        return made(true);
    }
#endif
    return made(false);
}

} // namespace thumbs
