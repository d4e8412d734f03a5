// The machines that share the folder. A player may let a sync engine carry
// the folder between machines; the engine loses one side's bytes where two
// machines write one path, so each machine writes only under names of its
// own: its records in folders named after it, its launches and what it has
// seen of its own state directory likewise. Every other file is written
// once, under the name its bytes give it (objects) or with the same bytes on
// every machine (README.txt, FORMAT).

#include "history/common.h"

#include "platform/files.h"

#include <QDirIterator>
#include <QFile>
#include <QSysInfo>

namespace history {

using platform::Failure;

namespace {

constexpr int kHostMaxLength = 40;
// "host=<name>" and nothing else: anything larger is no file of ours.
constexpr qint64 kMachineFileMaxBytes = 256;

// What a sync engine is not to carry: the files written beside their
// targets before they are renamed in, and what each machine keeps for
// itself. Syncthing reads it; it carries no .stignore itself.
const QByteArray kIgnoreText =
    "// Vorlin's earlier versions of save states. Every file here is written once\n"
    "// and never changed, each machine's under names of its own, so that the\n"
    "// folder can be shared between machines. Not to be carried: files still\n"
    "// being written, and what each machine has seen of its own sstates.\n"
    "// Vorlin writes this file only where there is none: yours to change.\n"
    ".incoming-*\n"
    "/seen*\n"
    "/README.txt.*\n";

// "<id>.<ms>": the machine, and when it said its host name.
std::optional<std::pair<QString, qint64>> machineFile(const QString& fileName)
{
    if (fileName.size() < 18 || fileName.at(16) != u'.' ||
        !isHexDigits(QStringView(fileName).left(16), 16))
        return std::nullopt;
    bool ok = false;
    const qint64 at = fileName.mid(17).toLongLong(&ok);
    if (!ok || at < 0 || QString::number(at) != fileName.mid(17))
        return std::nullopt;
    return std::make_pair(fileName.left(16), at);
}

} // namespace

QString cleanHost(const QString& name)
{
    return cleanLine(name, kHostMaxLength);
}

Machine thisMachine()
{
    static const Machine machine = [] {
        const QString host = QSysInfo::machineHostName();
        QByteArray unique = QSysInfo::machineUniqueId();
        if (unique.isEmpty())
            unique = host.toUtf8();
        Machine m;
        m.id = QString::fromLatin1(strongName("vorlin machine " + unique).left(16));
        m.host = cleanHost(host);
        if (m.host.isEmpty())
            m.host = m.id.left(7);
        return m;
    }();
    return machine;
}

QHash<QString, QString> Folder::machines() const
{
    QHash<QString, QString> hosts;
    QHash<QString, qint64> said;
    const QString dir = QDir(m_path).filePath(kMachines);
    if (!linkOnTheWay(dir).isEmpty())
        return hosts;
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const auto file = machineFile(it.fileName());
        if (!file || it.fileInfo().isSymLink() || it.fileInfo().size() > kMachineFileMaxBytes)
            continue;
        const auto before = said.constFind(file->first);
        if (before != said.cend() && *before > file->second)
            continue;
        // Written once: read once by this object.
        auto host = m_hostsRead.constFind(it.fileName());
        if (host == m_hostsRead.cend()) {
            QFile f(it.filePath());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = f.readAll().trimmed();
            host = m_hostsRead.insert(it.fileName(),
                                      text.startsWith("host=")
                                          ? std::optional(cleanHost(QString::fromUtf8(text.mid(5))))
                                          : std::nullopt);
        }
        if (!*host)
            continue;
        said.insert(file->first, file->second);
        hosts.insert(file->first, (*host)->isEmpty() ? file->first.left(7) : **host);
    }
    return hosts;
}

void Folder::announceMachine()
{
    if (m_announced)
        return;
    const QDir dir(QDir(m_path).filePath(kMachines));
    // None of it is needed to keep a version, and it is tried again at the
    // next: a full disk is told by what cannot be kept.
    if (makeFolder(dir.path()).failed())
        return;
    // FORMAT and .stignore are written where there are none, never again:
    // what a player wrote in .stignore stays.
    const QString format = QDir(m_path).filePath(kFormatFile);
    QByteArray there;
    if (platform::readOrdinaryFile(format, 64, there))
        m_laterLayout = there.trimmed().toInt() > kFormat;
    else if (!platform::anythingAt(format))
        static_cast<void>(writeNew(format, QByteArray::number(kFormat) + '\n'));
    const QString ignore = QDir(m_path).filePath(kIgnoreFile);
    if (!platform::anythingAt(ignore))
        static_cast<void>(writeNew(ignore, kIgnoreText));
    // A new file whenever the host name changes: the newest says it.
    if (machines().value(m_machine.id) != m_machine.host) {
        const QByteArray text = "host=" + m_machine.host.toUtf8() + '\n';
        const QString name =
            m_machine.id + u'.' + QString::number(QDateTime::currentMSecsSinceEpoch());
        if (writeNew(dir.filePath(name), text).failed())
            return;
    }
    m_announced = true;
}

} // namespace history
