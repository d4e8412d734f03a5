// Preloaded into the unchanged program by bench/startup-memory.sh: when the
// first window has been exposed and painted, it writes how long the program
// took to get there and how much memory it holds, and ends the program.
//
// VORLIN_PROBE_T0: the wall-clock time in nanoseconds just before the
// program was started. VORLIN_PROBE_OUT: the file the line is appended to.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <ctime>

namespace {

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A field of /proc/self/status in kB.
qint64 statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class FirstFrame : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isVisible()) {
                m_seen = true;
                // The window paints and flushes while the expose event is
                // handled; the next turn of the loop comes after that.
                QTimer::singleShot(0, this, [] { report(); });
            }
        }
        return false;
    }

  private:
    static void report()
    {
        const qint64 elapsed = nowNs() - qgetenv("VORLIN_PROBE_T0").toLongLong();
        QFile out(QString::fromLocal8Bit(qgetenv("VORLIN_PROBE_OUT")));
        if (out.open(QIODevice::Append)) {
            out.write(QByteArray::number(elapsed / 1e6, 'f', 1) + ' ' +
                      QByteArray::number(statusKb("VmHWM")) + ' ' +
                      QByteArray::number(statusKb("VmRSS")) + '\n');
        }
        QCoreApplication::exit(0);
    }

    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstFrame);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
