#include "ui/packimport.h"

#include "import/fileops.h"
#include "import/import.h"
#include "platform/platform.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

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

} // namespace

QStringList importPacks(platform::Platform& platform, QWidget* owner, const QStringList& paths,
                        const QString& stateDir)
{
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
    platform.messageBox(import::summaryText(outcome));
    return outcome.games;
}

} // namespace ui
