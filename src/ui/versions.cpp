#include "ui/versions.h"

#include "sstates/names.h"
#include "thumbnail/decoder.h"
#include "ui/versionpreview.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace ui {

namespace {

// The desktop's short date and time, with seconds: two saves a minute apart
// must read apart.
QString whenSaved(const QDateTime& saved, const QLocale& locale)
{
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(QLatin1Char('s')))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(saved.toLocalTime(),
                           locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ui::Versions", text);
}

// Where the version was kept when not here: the machine, or for a sync
// engine's conflict copy its device, or that it is one when its name gives
// none. Empty for this machine's own.
QString keptOn(const history::Version& v)
{
    if (!v.machine.isEmpty())
        return v.machine;
    return v.conflictCopy ? tr("conflict copy") : QString();
}

QString sizeText(const history::Version& v, const QLocale& locale)
{
    return locale.formattedDataSize(v.size, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString versionText(const history::Version& v, const QLocale& locale)
{
    QString text = (v.played ? tr("played, %1 · %2") : tr("%1 · %2"))
                       .arg(whenSaved(v.saved, locale), sizeText(v, locale));
    // A name and a machine are outside text: an '&' in them is shown,
    // never taken for a shortcut's mark.
    const auto shown = [](QString outside) { return outside.replace(u'&', QStringLiteral("&&")); };
    for (const QString& before : {keptOn(v), v.name}) {
        if (!before.isEmpty())
            text = tr("%1 · %2").arg(shown(before), text);
    }
    return text;
}

QString versionCaption(const history::Version& v, const QLocale& locale)
{
    QStringList lines{whenSaved(v.saved, locale), sizeText(v, locale)};
    if (v.played)
        lines.append(tr("played"));
    for (const QString& before : {keptOn(v), v.name}) {
        if (!before.isEmpty())
            lines.prepend(before);
    }
    return lines.join(u'\n');
}

Versions::Versions(history::SharedFolder& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
    m_later = new QTimer(this);
    m_later->setSingleShot(true);
    connect(m_later, &QTimer::timeout, this, [this] { takeIn(); });
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
    connect(&m_work, &QFutureWatcher<history::TakeIn>::finished, this, &Versions::finished);
}

Versions::~Versions()
{
    m_work.waitForFinished();
}

void Versions::takeIn()
{
    // After a failure, the next take-in waits its turn.
    if (m_failedInTurn > 0 && !m_running && m_sinceFailed.elapsed() < failedWaitMs()) {
        if (!m_later->isActive())
            m_later->start(int(failedWaitMs() - m_sinceFailed.elapsed()));
        return;
    }
    if (m_running) {
        m_again = true;
        return;
    }
    start();
}

void Versions::looked(bool changed)
{
    if (changed || m_nearlyFull)
        takeIn();
}

void Versions::start()
{
    m_running = true;
    m_again = false;
    m_later->stop();
    m_work.setFuture(
        QtConcurrent::run(&m_pool, [folder = &m_folder] { return folder->use()->takeIn(); }));
}

void Versions::finished()
{
    const history::TakeIn result = m_work.result();
    m_running = false;
    if (result.failure.failed()) {
        ++m_failedInTurn;
        m_sinceFailed.start();
        // Tried again in a while, whether or not anything changes: the
        // folder may have become writable.
        m_later->start(int(failedWaitMs()));
    } else {
        m_failedInTurn = 0;
    }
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
    if (m_again && m_failedInTurn == 0)
        start();
    emit tookIn();
}

qint64 Versions::failedWaitMs() const
{
    return std::min<qint64>(qint64(kFailedWaitMs) << std::min(m_failedInTurn - 1, 16),
                            kLongestFailedWaitMs);
}

void Versions::fillMenu(QMenu* menu, const QString& stateName,
                        const std::function<void(const history::Version&)>& restore) const
{
    // The menu of older versions is a child of the menu, which clear()
    // leaves: each filling would add one more, pages and pictures and all.
    qDeleteAll(menu->findChildren<QMenu*>(kOlderName, Qt::FindDirectChildrenOnly));
    menu->clear();
    VersionPreview* preview = VersionPreview::of(menu);
    preview->clear();
    if (!m_notKept.isEmpty())
        menu->addAction(tr("Not being kept: %1").arg(m_notKept))->setEnabled(false);
    else if (m_nearlyFull)
        menu->addAction(tr("Not being kept while the disk is nearly full"))->setEnabled(false);
    // Held while the pictures are read too: no take-in tidies them away meanwhile.
    const history::SharedFolder::Use folder = m_folder.use();
    auto versions =
        std::make_shared<const std::vector<history::Version>>(folder->earlierVersions(stateName));
    if (versions->empty())
        menu->addAction(tr("No earlier versions"))->setEnabled(false);
    addPage(menu, *folder, versions, 0, restore);
    // What keeping them costs, so that a player short of room knows where it went.
    const qint64 bytes = folder->gameBytes(sstates::gameIdOf(stateName));
    if (bytes > 0) {
        menu->addSeparator();
        QAction* total = menu->addAction(
            tr("Versions of this game: %1")
                .arg(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat)));
        total->setObjectName(kGameBytesName);
        total->setEnabled(false);
    }
}

void Versions::addPage(QMenu* menu, const history::Folder& folder,
                       const std::shared_ptr<const std::vector<history::Version>>& versions,
                       size_t from,
                       const std::function<void(const history::Version&)>& restore) const
{
    VersionPreview* preview = VersionPreview::of(menu);
    const QLocale locale;
    const size_t to = std::min(versions->size(), from + kMenuPage);
    for (size_t i = from; i < to; ++i) {
        const history::Version& v = (*versions)[i];
        QAction* a = menu->addAction(versionText(v, locale));
        if (!v.picture.isEmpty()) {
            if (const auto picture = thumbnail::readThumbnail(folder.objectPath(v.picture))) {
                a->setIcon(QIcon(QPixmap::fromImage(*picture)));
                preview->add(a, *picture, versionCaption(v, locale));
            }
        }
        connect(a, &QAction::triggered, menu, [restore, v] { restore(v); });
    }
    if (to == versions->size())
        return;
    // The older ones a page at a time, as their menu opens: a slot that
    // several machines keep versions of may have a thousand, and a menu of
    // them all would take long to open and longer to read.
    QMenu* older = menu->addMenu(tr("Older versions (%1)").arg(versions->size() - to));
    older->setObjectName(kOlderName);
    connect(older, &QMenu::aboutToShow, older, [this, older, versions, to, restore] {
        if (older->isEmpty())
            addPage(older, *m_folder.use(), versions, to, restore);
    });
}

QString Versions::nameOf(const QString& stateName) const
{
    return m_folder.use()->nameOf(stateName);
}

std::optional<history::Version> Versions::progressNotBroughtHome(const QString& stateName) const
{
    return m_folder.use()->progressNotBroughtHome(stateName);
}

std::optional<history::Version> Versions::newerElsewhere(const QString& stateName) const
{
    return m_folder.use()->newerElsewhere(stateName);
}

platform::Failure Versions::restore(const history::Version& version, const QString& stateName) const
{
    return m_folder.use()->restore(version, stateName);
}

} // namespace ui
