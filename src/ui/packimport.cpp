/*
 * Sorts dropped URLs, imports packs through a progress dialog and queues import jobs so that they
 * run one after another. An import has two steps on a worker thread, scanning into a plan and then
 * writing that plan, and the window's thread asks about replacing files between them. The steps
 * share the members of one object without a lock: the window's thread reads the plan, the question
 * and the outcome after the step that wrote them has finished. Just the cancel flag and the last
 * progress key are touched by both threads during a step, so those are atomic. The object belongs
 * to the dialog and goes with it.
 */
#include "ui/packimport.h"

#include "commands/prompt.h"
#include "history/history.h"
#include "import/entryname.h"
#include "import/fileops.h"
#include "import/import.h"
#include "platform/files.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace ui {

namespace {

constexpr int kSteps = 1000;

// Free functions have no class context for translation, so the texts are looked up under "Import".
// Within PackImport the same name would find QObject::tr instead.
QString tr(const char* text)
{
    return QCoreApplication::translate("Import", text);
}

// Why a file's own name is no state file to import.
QString nameRefused(const QString& fileName)
{
    switch (import::classifyFileName(fileName).skip) {
    case import::Skip::HiddenName:
        return tr("a hidden name");
    case import::Skip::StrangeCharacters:
        return tr("a name with control or text direction characters");
    case import::Skip::UnsafeName:
        return tr("a name that cannot be a file on every system");
    default:
        return tr("neither a pack nor a state file");
    }
}

// A few lines of what a drop brought and the import did not take.
QString notTakenText(const QStringList& notTaken)
{
    constexpr int kShown = 10;
    QStringList lines{tr("Not taken from what was dropped:")};
    for (const QString& item : notTaken.mid(0, kShown))
        lines << QStringLiteral("    ") + item;
    // With 12 items, 10 are listed and the last line says 2 more; with exactly 10 there is no such
    // line.
    if (notTaken.size() > kShown)
        lines << tr("    and %1 more").arg(notTaken.size() - kShown);
    return lines.join(platform::kLineBreak);
}

// Whether the folder of versions holds a file's bytes, asked on the
// import's thread; the import keeps the folder for as long as it runs.
std::function<bool(const QString&)> keptElsewhere(std::shared_ptr<history::SharedFolder> versions)
{
    // Without a folder of versions the result is an empty function, not one that answers false.
    if (!versions)
        return {};
    return [versions = std::move(versions)](const QString& path) {
        return versions->use()->holds(path);
    };
}

// One import under way, a child of its progress dialog. The pack is read and
// then written off the window's thread, with the one question between the
// two; the dialog shows the progress and its Cancel asks the work to stop.
// Ended with its dialog (the window closing), it waits for the step under way.
class PackImport : public QObject {
  public:
    PackImport(commands::Prompt& platform, QProgressDialog* dialog, const QStringList& paths,
               const QString& stateDir, std::shared_ptr<history::SharedFolder> versions,
               sstates::Titles titles, const QStringList& notTaken,
               std::function<void(const QStringList&)> done)
        : QObject(dialog)
        , m_platform(platform)
        , m_dialog(dialog)
        , m_paths(paths)
        , m_stateDir(stateDir)
        , m_titles(std::move(titles))
        , m_notTaken(notTaken)
        , m_done(std::move(done))
        , m_files(import::platformFileOps(keptElsewhere(std::move(versions))))
    {
        connect(m_dialog, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
        connect(&m_work, &QFutureWatcher<void>::finished, this, &PackImport::stepDone);
        // The work sees a press of Cancel through this pointer, so m_cancel has to live as long as
        // any step runs.
        m_control.cancel = &m_cancel;
        // Progress comes from the work; the dialog is set on the window's
        // thread, once for each step that shows.
        m_control.progress = [this](import::Phase phase, qint64 done, qint64 total) {
            // A total of zero gives step 0 instead of a division by zero, and done is capped at
            // total. With 3 of 8 done, 3 * 1000 / 8 gives step 375.
            const int step = total > 0 ? int(std::min(done, total) * kSteps / total) : 0;
            // Writing's keys start at 1001, so its step 0 is not mistaken for reading's last step,
            // 1000.
            const int key = (phase == import::Phase::Writing ? kSteps + 1 : 0) + step;
            // Reports that fall on the same step end here, which keeps the window's event queue
            // from filling with calls that would change nothing.
            if (m_lastStep.exchange(key) == key)
                return;
            // With this object as the context, Qt drops a queued call whose import has been
            // deleted before the call's turn comes.
            QMetaObject::invokeMethod(
                this,
                [this, phase, step] {
                    m_dialog->setLabelText(
                        phase == import::Phase::Reading
                            ? QStringLiteral("Reading the pack...")
                            : QStringLiteral("Unpacking into the state directory..."));
                    m_dialog->setValue(step);
                },
                Qt::QueuedConnection);
        };
    }
    PackImport(const PackImport&) = delete;
    PackImport& operator=(const PackImport&) = delete;
    // The step under way uses members through the captured this, so they must not be destroyed
    // before it returns.
    ~PackImport() override { m_work.waitForFinished(); }

    void start()
    {
        m_dialog->setLabelText(QStringLiteral("Reading the pack..."));
        m_dialog->setValue(0);
        m_work.setFuture(QtConcurrent::run([this] {
            m_plan = import::scanPacks(m_paths, m_stateDir, m_control);
            // Which earlier files are held elsewhere too takes reading them.
            if (asks())
                m_question = import::replaceQuestion(m_plan, m_files, m_titles);
        }));
    }

  private:
    // Used by the scan's thread after the plan is filled and by the window's thread after the scan
    // has finished, so both get the same answer: m_question is filled exactly when it will be
    // shown.
    [[nodiscard]] bool asks() const
    {
        return m_plan.error.isEmpty() && !m_plan.cancelled && m_plan.differing > 0;
    }

    void stepDone()
    {
        // The watcher's finished signal arrives once for each step. The first time, m_writing is
        // still false and the writing is started; the second time, the outcome is shown.
        if (!m_writing) {
            m_writing = true;
            bool replace = false;
            if (asks()) {
                m_dialog->hide();
                replace = m_platform.question(m_question);
                m_dialog->show();
            }
            // Writing is started whatever the scan found, so writePlan also receives a plan with
            // an error or a cancelled one, then with replace false.
            m_work.setFuture(QtConcurrent::run([this, replace] {
                m_outcome = import::writePlan(m_plan, replace, m_files, m_control);
            }));
            return;
        }
        m_dialog->hide();
        QString summary = import::summaryText(m_outcome, m_titles);
        if (!m_notTaken.isEmpty())
            summary += platform::kLineBreak + notTakenText(m_notTaken);
        m_platform.messageBox(summary);
        // The callback and the games are moved or copied to locals, so that the call below needs
        // nothing from this object, which is deleted along with the dialog.
        const auto done = std::move(m_done);
        const QStringList games = m_outcome.games;
        m_dialog->deleteLater();
        done(games);
    }

    commands::Prompt& m_platform;
    QProgressDialog* m_dialog;
    const QStringList m_paths;
    const QString m_stateDir;
    const sstates::Titles m_titles;
    const QStringList m_notTaken;
    std::function<void(const QStringList&)> m_done;
    const import::FileOps m_files;
    std::atomic_bool m_cancel{false};
    // Starts at a value no key has, so that the first report gets through even at step 0.
    std::atomic_int m_lastStep{-1};
    import::Control m_control;
    import::Plan m_plan;
    QString m_question;
    import::Outcome m_outcome;
    bool m_writing = false;
    QFutureWatcher<void> m_work;
};

} // namespace

bool offersImport(const QList<QUrl>& urls)
{
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) {
        return url.isLocalFile() && import::isImportable(url.toLocalFile());
    });
}

DroppedFiles sortDrop(const QList<QUrl>& urls)
{
    DroppedFiles dropped;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            dropped.notTaken << url.toDisplayString() + tr(": not a file on this computer");
            continue;
        }
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // A path ending in a slash has no file name, so the whole path is shown for it.
        const QString name =
            info.fileName().isEmpty() ? QDir::toNativeSeparators(path) : info.fileName();
        // The first test that applies gives the reason, and a text left empty means the file is
        // accepted. Existence comes first because a missing path is no ordinary file either and
        // would get the wrong reason.
        QString why;
        if (!platform::anythingAt(path))
            why = tr("not found");
        else if (info.isDir())
            why = tr("a folder");
        else if (!info.isFile())
            // Reading a FIFO or a device would block or never end.
            why = tr("not an ordinary file");
        else if (!import::isImportable(path))
            why = nameRefused(info.fileName());
        if (why.isEmpty())
            dropped.importable << path;
        else
            dropped.notTaken << name + QStringLiteral(": ") + why;
    }
    return dropped;
}

// On an idle queue the job starts before this returns.
void ImportQueue::run(std::function<void(const Done& done)> job)
{
    m_waiting.push_back(std::move(job));
    if (!m_busy)
        runNext();
}

// Also the Done handed to each job. A job must call it exactly once: without the call the queue
// stays busy and later jobs wait, and a second call would start the next job too early. The call
// captures this, so the queue must outlive its jobs.
void ImportQueue::runNext()
{
    m_busy = !m_waiting.empty();
    if (!m_busy)
        return;
    // Taken off the queue before it is called, because a job that is done at once re-enters
    // runNext(), which must find the following job in front. The local copy keeps the function
    // alive while it runs.
    const std::function<void(const Done&)> next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next([this] { runNext(); });
}

void importPacks(commands::Prompt& platform, QWidget* owner, const QStringList& paths,
                 const QString& stateDir, std::shared_ptr<history::SharedFolder> versions,
                 sstates::Titles titles, const QStringList& notTaken,
                 std::function<void(const QStringList& games)> done)
{
    // With nothing to import there is no dialog or thread, and done is called with an empty list
    // before this returns.
    if (paths.isEmpty()) {
        if (!notTaken.isEmpty())
            platform.messageBox(tr("No files were imported.") + platform::kLineBreak +
                                notTakenText(notTaken));
        done({});
        return;
    }

    auto* dialog = new QProgressDialog(owner);
    dialog->setObjectName(QStringLiteral("importProgress"));
    dialog->setWindowTitle(QStringLiteral("Vorlin"));
    dialog->setWindowModality(Qt::WindowModal);
    // Reading can reach the maximum while writing is still to come; by default Qt would then reset
    // and hide the dialog.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Qt otherwise holds the dialog back for a few seconds in case the work is short.
    dialog->setMinimumDuration(0);
    dialog->setRange(0, kSteps);
    dialog->setMinimumWidth(360);
    (new PackImport(platform, dialog, paths, stateDir, std::move(versions), std::move(titles),
                    notTaken, std::move(done)))
        ->start();
}

} // namespace ui
