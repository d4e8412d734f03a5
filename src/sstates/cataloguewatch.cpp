#include "sstates/cataloguewatch.h"

#include "platform/identity.h"
#include "platform/listing.h"
#include "sstates/cataloguelisting.h"
#include "sstates/names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <vector>

namespace sstates {

namespace {

// What tells a directory from another that takes its name, and when its
// entries last changed; none when the path names no directory.
struct DirStamp {
    std::optional<platform::DirectoryStamp> stamp;
    [[nodiscard]] bool sameDirectory(const DirStamp& o) const
    {
        return stamp.has_value() == o.stamp.has_value() && (!stamp || stamp->id == o.stamp->id);
    }
    [[nodiscard]] bool exists() const { return stamp.has_value(); }
    [[nodiscard]] bool operator==(const DirStamp& o) const { return stamp == o.stamp; }
};

[[nodiscard]] DirStamp stampOf(const QString& dir)
{
    return {platform::directoryStampOf(dir)};
}

// One of a slot's files as the slot view reads it: a link by what it leads
// to.
[[nodiscard]] platform::FileStat slotFile(const QString& path)
{
    platform::FileStat f = platform::statFile(path);
    if (!f.exists()) {
        const QFileInfo target(path);
        if (target.isFile()) {
            f.size = target.size();
            f.modified = target.lastModified().toMSecsSinceEpoch() * 1000;
        }
    }
    return f;
}

// Keeps the system's watch on whatever directory the state directory's path
// names. The watch is on a directory, not on its name: moved away (a player
// making room, a sync tool) it would go on reporting the old one. So the
// path's parent is watched as well, and on every change the directory is
// told by its identity; one that is no longer the directory watched has its
// watch moved to the one the path names now. Where the system sets no watch
// (inotify's limit used up) the directory and the shown game's files are
// looked at every couple of seconds instead, and read only when they changed.
// Lives on the watch's own thread; `changed` says that a reading is due.
class SystemWatch : public QObject {
  public:
    static constexpr int kPollMs = CatalogueWatch::kPollMs;

    SystemWatch(const QString& dir, std::function<void()> changed, QObject* parent)
        : QObject(parent)
        , m_dir(dir)
        , m_parent(QFileInfo(dir).absolutePath())
        , m_changed(std::move(changed))
        , m_poll(new QTimer(this))
    {
        m_poll->setInterval(kPollMs);
        connect(m_poll, &QTimer::timeout, this, [this] { poll(); });
    }

    // On the watch's thread: the system's watch is made there, as a child of
    // this one's parent.
    void start()
    {
        m_watcher = new QFileSystemWatcher(parent());
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString& path) { directoryChanged(path); });
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_changed(); });
        follow();
        m_changed();
    }

    // Watches the directory the path names now, and its parent.
    void follow()
    {
        const DirStamp now = stampOf(m_dir);
        bool refused = false;
        // Every watch inside the old directory goes with it, the shown
        // game's files too: Windows keeps one handle per directory, found by
        // its path, and while any watch holds the old handle a new watch on
        // the same path is given that handle, which goes on reporting the
        // directory moved away.
        const bool moved = !now.sameDirectory(m_watched);
        if (moved) {
            if (m_watcher->directories().contains(m_dir))
                m_watcher->removePath(m_dir);
            if (!m_watcher->files().isEmpty())
                m_watcher->removePaths(m_watcher->files());
        }
        m_watched = now;
        if (!m_polling && now.exists() && !m_watcher->directories().contains(m_dir))
            refused |= !m_watcher->addPath(m_dir);
        if (moved && !m_polling && now.exists())
            refused |= watchFiles();
        if (!m_polling && !m_watcher->directories().contains(m_parent) &&
            QFileInfo(m_parent).isDir())
            refused |= !m_watcher->addPath(m_parent);
        if (refused)
            startPolling();
    }

    // The shown game's files, whose changes where they lie are no changes
    // of the directory. Only existing files can be watched; a file that
    // comes changes the directory.
    void setFiles(const QStringList& paths)
    {
        m_files = paths;
        if (m_polling) {
            m_polledFiles = fileStamps();
            return;
        }
        const QStringList old = m_watcher->files();
        if (!old.isEmpty())
            m_watcher->removePaths(old);
        if (watchFiles())
            startPolling();
    }

  private:
    // Whether the system refused to watch one of the shown game's files
    // that exist (in a directory followed to, some may not).
    bool watchFiles()
    {
        QStringList present;
        for (const QString& path : m_files)
            if (QFileInfo::exists(path))
                present.append(path);
        return !present.isEmpty() && !m_watcher->addPaths(present).isEmpty();
    }

    void directoryChanged(const QString& path)
    {
        const bool moved = !stampOf(m_dir).sameDirectory(m_watched);
        if (moved)
            follow();
        // In the parent only the state directory's own name counts.
        if (moved || path == m_dir)
            m_changed();
    }

    void startPolling()
    {
        if (m_polling)
            return;
        m_polling = true;
        qWarning("The system cannot watch %s for changes (its limit of watches may be used "
                 "up); it is looked at every %d seconds instead.",
                 qPrintable(QDir::toNativeSeparators(m_dir)), kPollMs / 1000);
        m_polled = stampOf(m_dir);
        m_polledFiles = fileStamps();
        m_poll->start();
    }

    void poll()
    {
        const DirStamp now = stampOf(m_dir);
        std::vector<platform::FileStat> files = fileStamps();
        if (now == m_polled && files == m_polledFiles)
            return;
        m_polled = now;
        m_polledFiles = std::move(files);
        m_changed();
    }

    [[nodiscard]] std::vector<platform::FileStat> fileStamps() const
    {
        std::vector<platform::FileStat> stamps;
        for (const QString& path : m_files)
            stamps.push_back(slotFile(path));
        return stamps;
    }

    const QString m_dir;
    const QString m_parent;
    const std::function<void()> m_changed;
    QFileSystemWatcher* m_watcher = nullptr;
    DirStamp m_watched;
    QStringList m_files;
    QTimer* m_poll;
    bool m_polling = false;
    DirStamp m_polled;
    std::vector<platform::FileStat> m_polledFiles;
};

// Runs `step` with the system's watch on the watch's own thread, after the
// steps asked for before it.
template <typename Step> void onWatchThread(QObject* systemWatch, Step step)
{
    QMetaObject::invokeMethod(
        systemWatch, [systemWatch, step] { step(static_cast<SystemWatch*>(systemWatch)); });
}

} // namespace

size_t filesFingerprint(const QString& dir)
{
    size_t sum = 0;
    size_t count = 0;
    platform::forEachFile(dir, [&](const platform::FileStat& f) {
        sum += qHashMulti(0, f.name, f.size, f.modified, f.stamp);
        ++count;
    });
    return qHashMulti(sum, count);
}

GameFiles gameFiles(const QString& stateDir, const QString& gameId)
{
    GameFiles game;
    if (gameId.isEmpty())
        return game;
    for (int k = 1; k <= kSlotCount; ++k) {
        game.files[size_t(k - 1) * 2] = slotFile(statePath(stateDir, stateFileName(gameId, k)));
        game.files[size_t(k - 1) * 2 + 1] =
            slotFile(statePath(stateDir, thumbnailFileName(gameId, k)));
    }
    return game;
}

CatalogueWatch::CatalogueWatch(const QString& stateDir, const QStringList& shown, QObject* parent)
    : QObject(parent)
    , m_stateDir(stateDir)
    , m_shown(shown)
    , m_watchHome(new QObject)
    , m_quiet(new QTimer(this))
    , m_longest(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietMs);
    m_longest->setSingleShot(true);
    m_longest->setInterval(kLongestWaitMs);
    connect(m_quiet, &QTimer::timeout, this, &CatalogueWatch::startReading);
    connect(m_longest, &QTimer::timeout, this, &CatalogueWatch::startReading);
    connect(&m_reader, &QFutureWatcher<Result>::finished, this, &CatalogueWatch::finishReading);
    m_look = new QTimer(this);
    m_look->setSingleShot(true);
    connect(m_look, &QTimer::timeout, this, &CatalogueWatch::startLook);
    connect(&m_looker, &QFutureWatcher<Look>::finished, this, &CatalogueWatch::finishLook);
    // The system's watch is set on a thread of its own: adding it to a
    // directory takes the kernel time in proportion to the files there
    // (docs/performance.md), which the window's thread is spared. It is made and
    // ended there too: on Windows a watcher hooks itself into the event loop
    // of the thread that makes it and unhooks from the one it ends on, so one
    // made here and ended there would leave this thread's loop calling into
    // freed memory.
    m_systemWatch = new SystemWatch(
        m_stateDir,
        [this] {
            QMetaObject::invokeMethod(this, &CatalogueWatch::noticeChange, Qt::QueuedConnection);
        },
        m_watchHome);
    m_watchHome->moveToThread(&m_watchThread);
    connect(&m_watchThread, &QThread::finished, m_watchHome, &QObject::deleteLater);
    m_watchThread.start();
    // What changed between the listing and the watch is found by one reading
    // once the watch is set.
    onWatchThread(m_systemWatch, [](SystemWatch* watch) { watch->start(); });
    // The first look is what the later ones are compared with.
    startLook();
}

CatalogueWatch::~CatalogueWatch()
{
    m_watchThread.quit();
    m_watchThread.wait();
    m_reader.waitForFinished();
    m_looker.waitForFinished();
}

void CatalogueWatch::setGame(const QString& gameId)
{
    m_gameId = gameId;
    m_gameSeen = gameFiles(m_stateDir, gameId);
    watchGameFiles();
}

void CatalogueWatch::checkNow()
{
    if (m_quiet->isActive() || m_longest->isActive())
        startReading();
}

void CatalogueWatch::setShown(const QStringList& ids)
{
    m_shown = ids;
    ++m_shownVersion;
}

void CatalogueWatch::holdInList(const QString& gameId)
{
    if (!m_heldInList.contains(gameId)) {
        m_heldInList.append(gameId);
        ++m_heldVersion;
    }
}

void CatalogueWatch::noticeChange()
{
    if (m_reading) {
        m_changedWhileReading = true;
        return;
    }
    m_quiet->start();
    if (!m_longest->isActive())
        m_longest->start();
}

void CatalogueWatch::startReading()
{
    m_quiet->stop();
    m_longest->stop();
    if (m_reading)
        return;
    m_reading = true;
    m_changedWhileReading = false;
    // The reading gets copies: the list is shared until either side changes
    // it, which Qt's containers make safe across threads.
    m_reader.setFuture(
        QtConcurrent::run([dir = m_stateDir, shown = m_shown, version = m_shownVersion,
                           id = m_gameId, held = m_heldInList, heldVersion = m_heldVersion] {
            Result r;
            r.shownVersion = version;
            r.heldVersion = heldVersion;
            // A directory gone or unreadable lists no game but those held.
            r.ids = withGamesKept(readCatalogue(dir).gameIds, held);
            r.edits = diffGameLists(shown, r.ids);
            r.gameId = id;
            r.game = gameFiles(dir, id);
            return r;
        }));
}

void CatalogueWatch::finishReading()
{
    const Result result = m_reader.result();
    m_reading = false;
    // Whatever the reading found, the watch is on the directory read.
    onWatchThread(m_systemWatch, [](SystemWatch* watch) { watch->follow(); });
    // Steps from a list shown since then by other means, or with a game
    // held in the list since, are made again.
    const bool heldSince = result.heldVersion != m_heldVersion;
    const QStringList ids = heldSince ? withGamesKept(result.ids, m_heldInList) : result.ids;
    const ListEdits edits = result.shownVersion == m_shownVersion && !heldSince
                                ? result.edits
                                : diffGameLists(m_shown, ids);
    const bool listMoved = std::any_of(edits.begin(), edits.end(),
                                       [](const ListEdit& e) { return e.kind != ListEdit::Keep; });
    m_shown = ids;
    if (listMoved)
        emit listChanged(edits, ids);
    if (result.gameId == m_gameId && result.game != m_gameSeen) {
        m_gameSeen = result.game;
        watchGameFiles();
        emit gameChanged();
    }
    emit settled();
    if (m_changedWhileReading)
        noticeChange();
}

void CatalogueWatch::startLook()
{
    m_looker.setFuture(QtConcurrent::run([dir = m_stateDir] {
        QElapsedTimer took;
        took.start();
        Look look;
        look.fingerprint = filesFingerprint(dir);
        look.ms = took.elapsed();
        return look;
    }));
}

void CatalogueWatch::finishLook()
{
    const Look look = m_looker.result();
    const bool changed = m_lookedBefore && look.fingerprint != m_fingerprint;
    m_lookedBefore = true;
    m_fingerprint = look.fingerprint;
    if (!changed)
        m_lookCost.noteQuiet(look.ms);
    m_look->start(m_lookCost.nextMs());
    emit looked(changed);
}

void CatalogueWatch::watchGameFiles()
{
    // Files changed where they lie are not changes of the directory; the
    // shown game's own files are watched for them. Only existing files can
    // be watched; a file that comes changes the directory.
    QStringList paths;
    for (int k = 1; k <= kSlotCount && !m_gameId.isEmpty(); ++k) {
        const size_t at = size_t(k - 1) * 2;
        if (m_gameSeen.files[at].exists())
            paths.append(statePath(m_stateDir, stateFileName(m_gameId, k)));
        if (m_gameSeen.files[at + 1].exists())
            paths.append(statePath(m_stateDir, thumbnailFileName(m_gameId, k)));
    }
    onWatchThread(m_systemWatch, [paths](SystemWatch* watch) { watch->setFiles(paths); });
}

} // namespace sstates
