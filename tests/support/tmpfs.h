#pragma once
// A small tmpfs mounted for one test, so that root, whom permission bits do
// not stop, meets a read-only or full file system. Unmounted however the
// test ends. Needs root; error() says why when it could not be mounted.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

class Tmpfs {
  public:
    explicit Tmpfs(const QString& dir, int kilobytes = 1024)
        : m_dir(dir)
    {
        if (geteuid() != 0) {
            m_error = QStringLiteral("needs root to mount a tmpfs");
            return;
        }
        if (!run({"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kilobytes), "tmpfs", dir}))
            m_error = QStringLiteral("mount -t tmpfs failed (no permission to mount here?)");
        else
            m_mounted = true;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir});
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString& error() const { return m_error; }
    bool makeReadOnly() { return run({"-o", "remount,ro", m_dir}); }
    // Takes every byte still free.
    bool fill()
    {
        QFile filler(QDir(m_dir).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }

  private:
    static bool run(const QStringList& args)
    {
        return QProcess::execute(QStringLiteral("mount"), args) == 0;
    }
    QString m_dir;
    QString m_error;
    bool m_mounted = false;
};
