#pragma once
// A small tmpfs mounted over a directory for one test, so that root, whom
// permission bits do not stop, meets a read-only or full file system.
// Unmounted however the test ends. Needs root; error() says why, in words fit
// for QSKIP, when it could not be mounted.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#ifdef Q_OS_WIN

// Windows mounts no tmpfs: every test that needs one skips there.
inline constexpr unsigned long kEveryRead = 0;
class Tmpfs {
  public:
    explicit Tmpfs(const QString&, const QByteArray& = "size=1m", unsigned long = 0) {}
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    [[nodiscard]] bool mounted() const { return false; }
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] bool makeReadOnly() { return false; }
    [[nodiscard]] bool fill(const QString& = QString()) { return false; }
    [[nodiscard]] bool leaveInodes(qint64) { return false; }

  private:
    QString m_error = QStringLiteral("a tmpfs is Linux's own: Windows mounts none");
};

#else

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A mount whose files note every read in their access time.
inline constexpr unsigned long kEveryRead = MS_STRICTATIME;

class Tmpfs {
  public:
    // options as for mount -o, such as "size=64k,mode=0755"; flags as for
    // mount(2), such as kEveryRead.
    explicit Tmpfs(const QString& dir, const QByteArray& options = "size=1m",
                   unsigned long flags = 0)
        : m_dir(QFile::encodeName(dir))
    {
        if (::geteuid() != 0)
            m_error = QStringLiteral("needs root to mount a tmpfs");
        else if (::mount("tmpfs", m_dir.constData(), "tmpfs", flags, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QStringLiteral("can't mount a tmpfs: ") +
                      QString::fromLocal8Bit(std::strerror(errno));
    }
    ~Tmpfs()
    {
        if (!m_mounted)
            return;
        // A program a test started may still be leaving the mount: retry for
        // a while, then let go of it.
        for (int i = 0; i < 50; ++i) {
            if (::umount2(m_dir.constData(), 0) == 0)
                return;
            QTest::qWait(100);
        }
        ::umount2(m_dir.constData(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString& error() const { return m_error; }

    [[nodiscard]] bool makeReadOnly()
    {
        return ::mount(nullptr, m_dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system to the last byte with a file of that name in it.
    [[nodiscard]] bool fill(const QString& name = QStringLiteral("filler"))
    {
        QFile f(QFile::decodeName(m_dir) + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size()) {
        }
        return f.error() == QFileDevice::ResourceError || f.error() == QFileDevice::WriteError;
    }

    // Takes all but n of the free inodes (mounted with nr_inodes=) with
    // empty files at the top, so that the next files made there run out.
    [[nodiscard]] bool leaveInodes(qint64 n)
    {
        for (int i = 0;; ++i) {
            struct statvfs st {};
            if (::statvfs(m_dir.constData(), &st) != 0 || qint64(st.f_ffree) < n)
                return false;
            if (qint64(st.f_ffree) == n)
                return true;
            QFile f(QFile::decodeName(m_dir) + QStringLiteral("/inode-%1").arg(i));
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
    }

  private:
    QByteArray m_dir;
    bool m_mounted = false;
    QString m_error;
};

#endif
