/*
 * Runs take-ins of a state directory on a one-thread pool and times the next one by how the last
 * went. takeIn() waits, notes a repeat or begins; start() hands the work to the pool; finished()
 * gets the result back in the keeper's own thread, sets m_look and emits the signals. The flags,
 * costs and failure count are touched in that thread only, so they need no lock. The menu and
 * restoring stay outside this cycle, each with a history::Folder of its own.
 */
#include "ui/versionkeeper.h"

#include "thumbnail/decoder.h"

#include <QAction>
#include <QElapsedTimer>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ui {

namespace {

// The desktop's short date and time, with seconds: two saves a minute apart
// must read apart.
QString whenSaved(const QDateTime& saved, const QLocale& locale)
{
    // "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes "h:mm:ss AP"; a format that already has
    // seconds is kept.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(QLatin1Char('s')))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(saved.toLocalTime(),
                           locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
}

} // namespace

VersionKeeper::VersionKeeper(const QString& stateDir, QObject* parent)
    : QObject(parent)
    , m_stateDir(stateDir)
    , m_folder(std::make_unique<history::Folder>(stateDir))
{
    m_folder->setSettleMs(history::kSettleMs);
    m_look = new QTimer(this);
    m_look->setSingleShot(true);
    connect(m_look, &QTimer::timeout, this, [this] { takeIn(); });
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
    connect(&m_work, &QFutureWatcher<Took>::finished, this, &VersionKeeper::finished);
}

VersionKeeper::~VersionKeeper()
{
    // The job holds a bare pointer to m_folder, which is destroyed before m_pool, so waiting in
    // the pool's own destructor would be too late.
    m_work.waitForFinished();
}

void VersionKeeper::takeIn()
{
    // After a failure, the next look waits its turn.
    if (m_failedInTurn > 0 && !m_running && m_sinceFailed.elapsed() < failedWaitMs()) {
        // Qt's coarse timers may fire a little early; the timer is then set again for the rest of
        // the wait.
        if (!m_look->isActive())
            m_look->start(int(failedWaitMs() - m_sinceFailed.elapsed()));
        return;
    }
    if (m_running) {
        m_again = true;
        return;
    }
    start();
}

void VersionKeeper::start()
{
    m_running = true;
    m_again = false;
    // finished() sets the timer before it starts a repeat; left running, it could ask for yet
    // another take-in.
    m_look->stop();
    m_work.setFuture(QtConcurrent::run(&m_pool, [folder = m_folder.get()] {
        QElapsedTimer took;
        took.start();
        Took t;
        t.result = folder->takeIn();
        t.ms = took.elapsed();
        return t;
    }));
}

void VersionKeeper::finished()
{
    const Took took = m_work.result();
    const history::TakeIn& result = took.result;
    m_running = false;
    if (result.kept == 0 && result.changing.isEmpty())
        m_lookCosts[m_looksCounted++ % m_lookCosts.size()] = took.ms;
    // The cheapest look counted; with none yet the next look comes soon.
    const auto counted = m_lookCosts.begin() + std::min(m_looksCounted, m_lookCosts.size());
    const qint64 lookCost =
        counted == m_lookCosts.begin() ? 0 : *std::min_element(m_lookCosts.begin(), counted);
    if (result.failure.failed()) {
        ++m_failedInTurn;
        m_sinceFailed.start();
    } else {
        m_failedInTurn = 0;
    }
    // A cheapest look of 3 ms gives 300, raised to 500 ms; 12 ms gives 1200 ms; from 600 ms on the
    // cap of a minute holds.
    m_look->start(int(m_failedInTurn > 0 ? failedWaitMs()
                                         : std::clamp<qint64>(lookCost * kLookCostShare, kLookMs,
                                                              kLongestLookMs)));
    if (result.failure.failed() && m_notKept.isEmpty()) {
        m_notKept = result.failure.message();
        emit notKept(m_notKept);
    }
    if (result.nearlyFull != m_nearlyFull && !result.failure.failed()) {
        m_nearlyFull = result.nearlyFull;
        emit nearlyFull(m_nearlyFull);
    }
    // A state caught while the emulator wrote it is taken once it is whole.
    if (!result.changing.isEmpty() && m_failedInTurn == 0)
        QTimer::singleShot(kRetryMs, this, [this] { takeIn(); });
    // After a failure m_again stays set, and idle() false, until the timer's next take-in clears
    // it.
    if (m_again && m_failedInTurn == 0)
        start();
    emit tookIn();
}

qint64 VersionKeeper::failedWaitMs() const
{
    // Needs at least one failure, or the shift would be negative. The first waits 1000 ms, the
    // second 2000, the sixth 32000, and the seventh's 64000 is cut to 60000. The shift stops at 16
    // so that a long run of failures cannot overflow.
    return std::min<qint64>(qint64(kFailedLookMs) << std::min(m_failedInTurn - 1, 16),
                            kLongestLookMs);
}

void VersionKeeper::fillMenu(QMenu* menu, const QString& stateName,
                             const std::function<void(const history::Version&)>& restore) const
{
    menu->clear();
    if (!m_notKept.isEmpty())
        menu->addAction(tr("Not being kept: %1").arg(m_notKept))->setEnabled(false);
    else if (m_nearlyFull)
        menu->addAction(tr("Not being kept while the disk is nearly full"))->setEnabled(false);
    history::Folder folder(m_stateDir);
    folder.setSettleMs(history::kSettleMs);
    const std::vector<history::Version> versions = folder.earlierVersions(stateName);
    if (versions.empty()) {
        menu->addAction(tr("No earlier versions"))->setEnabled(false);
        return;
    }
    const QLocale locale;
    for (const history::Version& v : versions) {
        const QString text =
            (v.played ? tr("played, %1 · %2") : tr("%1 · %2"))
                .arg(whenSaved(v.saved, locale),
                     locale.formattedDataSize(v.size, 1, QLocale::DataSizeTraditionalFormat));
        QAction* a = menu->addAction(text);
        if (!v.picture.isEmpty()) {
            if (const auto picture = thumbnail::readThumbnail(folder.objectPath(v.picture)))
                a->setIcon(QIcon(QPixmap::fromImage(*picture)));
        }
        // Both are captured by copy, since the entry is chosen after this method and its list of
        // versions are gone.
        connect(a, &QAction::triggered, menu, [restore, v] { restore(v); });
    }
}

platform::Failure VersionKeeper::restore(const history::Version& version,
                                         const QString& stateName) const
{
    // Not m_folder, which a take-in may be using on the pool's thread at this moment.
    history::Folder folder(m_stateDir);
    folder.setSettleMs(history::kSettleMs);
    return folder.restore(version, stateName);
}

} // namespace ui
