#include "ui/packimport.h"

#include "import/entryname.h"
#include "import/fileops.h"
#include "import/import.h"
#include "platform/platform.h"

#include <QCoreApplication>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ui {

namespace {

constexpr int kSteps = 1000;

// Runs work on a thread of its own while the window's thread goes on with
// its events, and returns when the work is done. The dialog shows the work's
// progress and its Cancel asks the work to stop.
template <typename Work>
void runBeside(QProgressDialog& dialog, std::atomic_bool& cancel, Work work)
{
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    const auto cancelled = QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                                            [&cancel] { cancel = true; });
    thread->start();
    loop.exec();
    thread->wait();
    QObject::disconnect(cancelled);
}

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
    if (notTaken.size() > kShown)
        lines << tr("    and %1 more").arg(notTaken.size() - kShown);
    return lines.join(platform::kLineBreak);
}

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
        const QString name =
            info.fileName().isEmpty() ? QDir::toNativeSeparators(path) : info.fileName();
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

void ImportQueue::run(std::function<void()> job)
{
    m_waiting.push_back(std::move(job));
    if (m_busy)
        return;
    m_busy = true;
    while (!m_waiting.empty()) {
        const std::function<void()> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next();
    }
    m_busy = false;
}

QStringList importPacks(platform::Platform& platform, QWidget* owner, const QStringList& paths,
                        const QString& stateDir, const QStringList& notTaken)
{
    if (paths.isEmpty()) {
        if (!notTaken.isEmpty())
            platform.messageBox(tr("No files were imported.") + platform::kLineBreak +
                                notTakenText(notTaken));
        return {};
    }

    QProgressDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("importProgress"));
    dialog.setWindowTitle(QStringLiteral("Vorlin"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setRange(0, kSteps);
    dialog.setMinimumWidth(360);

    std::atomic_bool cancel{false};
    // Progress comes from the worker; the dialog is set on the window's
    // thread, once for each step that shows.
    QPointer<QProgressDialog> shown(&dialog);
    auto lastStep = std::make_shared<std::atomic_int>(-1);
    import::Control control;
    control.cancel = &cancel;
    control.progress = [shown, lastStep](import::Phase phase, qint64 done, qint64 total) {
        const int step = total > 0 ? int(std::min(done, total) * kSteps / total) : 0;
        const int key = (phase == import::Phase::Writing ? kSteps + 1 : 0) + step;
        if (lastStep->exchange(key) == key)
            return;
        QMetaObject::invokeMethod(
            shown,
            [shown, phase, step] {
                if (!shown)
                    return;
                shown->setLabelText(phase == import::Phase::Reading
                                        ? QStringLiteral("Reading the pack...")
                                        : QStringLiteral("Unpacking into the state directory..."));
                shown->setValue(step);
            },
            Qt::QueuedConnection);
    };

    dialog.setLabelText(QStringLiteral("Reading the pack..."));
    dialog.setValue(0);
    import::Plan plan;
    const import::FileOps files = import::platformFileOps();
    QString question;
    runBeside(dialog, cancel, [&] {
        plan = import::scanPacks(paths, stateDir, control);
        // Which earlier files are held elsewhere too takes reading them.
        if (plan.error.isEmpty() && !plan.cancelled && plan.differing > 0)
            question = import::replaceQuestion(plan, files);
    });

    bool replace = false;
    if (plan.error.isEmpty() && !plan.cancelled && plan.differing > 0) {
        dialog.hide();
        replace = platform.question(question);
        dialog.show();
    }
    import::Outcome outcome;
    runBeside(dialog, cancel, [&] { outcome = import::writePlan(plan, replace, files, control); });
    dialog.hide();
    QString summary = import::summaryText(outcome);
    if (!notTaken.isEmpty())
        summary += platform::kLineBreak + notTakenText(notTaken);
    platform.messageBox(summary);
    return outcome.games;
}

} // namespace ui
