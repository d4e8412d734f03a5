#include "commands/play.h"

#include "commands/commandline.h"
#include "commands/emulator.h"
#include "commands/playnotice.h"
#include "platform/process.h"
#include "sstates/names.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>

namespace commands {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Play", text);
}

// The versions of whatever state directory there is: the emulator may make
// sstates only at its first save.
class Keeper {
  public:
    Keeper(const PlaySetup& setup, const PlayVoice& voice)
        : m_setup(setup)
        , m_voice(voice)
    {
    }

    // Takes in what is new; the wait before the next look.
    [[nodiscard]] int look()
    {
        if (!folder())
            return LookPace::kLookMs;
        QElapsedTimer took;
        took.start();
        const history::TakeIn result = takeIn();
        tell(result);
        return m_pace.after(result, took.elapsed());
    }

    // Once the emulator has ended nothing is being written any more by it:
    // its last saves are taken at once, and one caught while another
    // program writes it is tried again a few times.
    void lastLook()
    {
        if (!folder())
            return;
        m_folder->setSettleMs(0);
        for (int tries = 0; tries < 4; ++tries) {
            const history::TakeIn result = takeIn();
            tell(result);
            if (result.changing.isEmpty() || result.failure.failed())
                return;
            QThread::msleep(LookPace::kRetryMs);
        }
    }

  private:
    // On a thread of low priority, as the window takes them in, whose
    // helpers take its priority: the game comes first.
    [[nodiscard]] history::TakeIn takeIn()
    {
        history::TakeIn result;
        const std::unique_ptr<QThread> thread(
            QThread::create([this, &result] { result = m_folder->takeIn(); }));
        thread->start(QThread::LowPriority);
        thread->wait();
        return result;
    }

    bool folder()
    {
        if (m_folder)
            return true;
        const QString stateDir = sstates::findStateDirectory(m_setup.emulatorDirs);
        if (stateDir.isEmpty())
            return false;
        m_stateDir = stateDir;
        m_folder = std::make_unique<history::Folder>(stateDir);
        m_folder->setSettleMs(history::kSettleMs);
        return true;
    }

    // Said once: the first reason versions are not kept.
    void tell(const history::TakeIn& result)
    {
        if (!m_told.isEmpty())
            return;
        if (result.failure.failed())
            m_told = result.failure.message();
        else if (result.nearlyFull)
            m_told = tr("the disk is nearly full");
        else
            return;
        m_voice.warn(tr("Earlier versions are not being kept: %1").arg(m_told));
        const platform::Failure left =
            leavePlayNotice(m_setup.noticeDir, m_stateDir, {QDateTime::currentDateTime(), m_told});
        if (left.failed())
            m_voice.warn(tr("The window cannot be told so: %1").arg(left.message()));
    }

    const PlaySetup& m_setup;
    const PlayVoice& m_voice;
    QString m_stateDir;
    std::unique_ptr<history::Folder> m_folder;
    LookPace m_pace;
    QString m_told;
};

} // namespace

int LookPace::after(const history::TakeIn& result, qint64 ms)
{
    if (result.kept == 0 && result.changing.isEmpty())
        m_cost.noteQuiet(ms);
    if (result.failure.failed()) {
        ++m_failedInTurn;
        return int(std::min<qint64>(qint64(kFailedLookMs) << std::min(m_failedInTurn - 1, 16),
                                    kLongestLookMs));
    }
    m_failedInTurn = 0;
    const int wait = m_cost.nextMs();
    return result.changing.isEmpty() ? wait : std::min(wait, kRetryMs);
}

int Play(const PlaySetup& setup, const PlayVoice& voice)
{
    const sstates::EmulatorSearch search = findEmulator(setup.emulatorDirs);
    if (search.path.isEmpty()) {
        voice.box(tr("ePSXe could not be started.\r\n\r\n%1").arg(emulatorNotFound(search)));
        return kExitNoEmulator;
    }
    // Started before anything is read: the game never waits for the
    // versions.
    platform::WaitedProcess emulator;
    const platform::Failure started =
        emulator.start(search.path, setup.arguments, QFileInfo(search.path).absolutePath());
    if (started.failed()) {
        voice.box(tr("ePSXe could not be started.\r\n\r\n%1").arg(started.message()));
        return kExitNotStarted;
    }
    Keeper keeper(setup, voice);
    int wait = keeper.look();
    while (!emulator.waitForEnd(wait))
        wait = keeper.look();
    keeper.lastLook();
    return emulator.exitCode();
}

} // namespace commands
