/*
 * Runs two syncthing daemons on the loopback that share one folder, so that a test can watch files
 * travel between two directories. start() has the program generate a home and a device ID for each
 * side, writes both configs, which name each other's ID and port, and launches A before B. The
 * daemons are then questioned through request(), a REST call that runs a local event loop until
 * the answer or a time limit. The waits poll such questions, and an unanswered one reads as "not
 * yet". What belongs to a side, from its ports to its process, sits in m_sides, and a failure is
 * passed up as text in whyNot.
 */
#include "support/syncthing.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

// The same ID goes into both configs and into the REST queries; sharing it is what makes the two
// directories one folder.
const QString SyncthingPair::kFolderId = QStringLiteral("versions");

namespace {

// Counted in start() from before the first attempt, so failed attempts use it up; resume() gets
// the whole of it.
constexpr int kStartMs = 30000;
constexpr int kAnswerMs = 15000;
// Spent up to twice by stop(): once after the polite request, once after the kill.
constexpr int kStopMs = 10000;
// Bounds one GET. A poll that hangs can carry a wait past its own limit by about this much for
// each call it makes.
constexpr int kRequestMs = 3000;
// A scan returns when it is done; a few files take far less.
constexpr int kScanMs = 15000;
// Ports can be taken by someone else between our look and the daemon's bind.
constexpr int kAttempts = 3;

SyncthingPair::Side peerOf(SyncthingPair::Side side)
{
    return side == SyncthingPair::A ? SyncthingPair::B : SyncthingPair::A;
}

QString sideName(SyncthingPair::Side side)
{
    return side == SyncthingPair::A ? QStringLiteral("A") : QStringLiteral("B");
}

// Ports that were free a moment ago, all different: each bound to port 0 at
// once, so that the system hands out distinct ones, then let go.
QList<quint16> freePorts(int count)
{
    // Holds every server open until the function returns. Closed inside the loop, a port could be
    // handed out a second time.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        // The empty list is the failure sign: start() compares the size with the number it asked
        // for.
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports.append(server->serverPort());
        servers.push_back(std::move(server));
    }
    return ports;
}

QString randomKey()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString key;
    // sizeof counts the closing NUL, so 63 - 1 = 62 is passed, and bounded() excludes its limit:
    // the index runs from 0 to 61.
    for (int i = 0; i < 32; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return key;
}

// The first child element of parent named tag, made at its end if missing.
QDomElement child(QDomElement parent, const QString& tag)
{
    // A QDomElement is a handle on a shared node, so a parent passed by value still changes the
    // caller's document.
    QDomElement e = parent.firstChildElement(tag);
    if (e.isNull())
        e = parent.appendChild(parent.ownerDocument().createElement(tag)).toElement();
    return e;
}

// Replaces the whole content of the first element with this tag, so a value cloned from the
// defaults or left by an earlier attempt does not stay beside the new one. Attributes are left
// alone.
void setText(QDomElement parent, const QString& tag, const QString& text)
{
    QDomElement e = child(parent, tag);
    while (e.hasChildNodes())
        e.removeChild(e.firstChild());
    e.appendChild(parent.ownerDocument().createTextNode(text));
}

void removeChildren(QDomElement parent, const QString& tag)
{
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull();) {
        // Taken before the removal, since a removed node no longer has siblings to go on from.
        const QDomElement next = e.nextSiblingElement(tag);
        parent.removeChild(e);
        e = next;
    }
}

// Asks done() before looking at the clock, so it is called at least once even with 0 ms. The limit
// is checked between calls and does not cut one short.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done())
            return true;
        if (clock.elapsed() >= ms)
            return false;
        // The pause is an event loop, not a sleep, so that process and network events are handled
        // between two polls. Timers and signals of the test itself can run here too.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

SyncthingPair::SyncthingPair(const QString& pathA, const QString& pathB)
{
    // Made absolute because the path goes into the config of a daemon whose working directory is
    // its own home.
    m_sides[A].path = QDir(pathA).absolutePath();
    m_sides[B].path = QDir(pathB).absolutePath();
    // The REST calls go to the loopback: a proxy from the environment must not
    // take them elsewhere.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

// Ends both daemons before the members are destroyed, among them m_tmp, the directory that holds
// their homes and logs.
SyncthingPair::~SyncthingPair()
{
    stop(A);
    stop(B);
}

// On false, whyNot holds the reason if it was given. m_missing sets a program that is not
// installed apart from a daemon that failed.
bool SyncthingPair::start(QString* whyNot)
{
    QString reason;
    const auto fail = [&](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    m_program = QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    if (m_program.isEmpty()) {
        m_missing = true;
        return fail(QStringLiteral(
            "syncthing is not installed: scripts/setup installs Debian's syncthing"));
    }
    if (!m_tmp.isValid())
        return fail(QStringLiteral("no temporary directory: ") + m_tmp.errorString());
    // The HOME that environment() gives to both daemons; their config directories st-A and st-B
    // lie beside it.
    QDir(m_tmp.path()).mkpath(QStringLiteral("home"));
    // Both sides are generated before either config is written, because writeConfig() needs the
    // peer's device ID as well as its own.
    for (Side side : {A, B}) {
        Daemon& d = m_sides[side];
        if (!QDir().mkpath(d.path))
            return fail(QStringLiteral("can't make the folder ") + d.path);
        d.home = m_tmp.filePath(QStringLiteral("st-") + sideName(side));
        d.logFile = m_tmp.filePath(QStringLiteral("syncthing-") + sideName(side) + ".log");
        d.apiKey = randomKey();
        if (!generate(d, sideName(side), &reason))
            return fail(reason);
    }
    QElapsedTimer clock;
    clock.start();
    // Leaves by break once both sides listen, or by return after the third failure. Whatever the
    // failure was, the next attempt takes four new ports and writes the configs again; keys, homes
    // and device IDs stay.
    for (int attempt = 1;; ++attempt) {
        const QList<quint16> ports = freePorts(4);
        if (ports.size() != 4)
            return fail(QStringLiteral("no free ports on 127.0.0.1"));
        m_sides[A].listenPort = ports[0];
        m_sides[A].guiPort = ports[1];
        m_sides[B].listenPort = ports[2];
        m_sides[B].guiPort = ports[3];
        // One after the other: B's first dial then finds A listening. A dial
        // that finds nobody is tried again only after 1, 2, 4, 8... seconds
        // while the daemon starts up, and two started at once have been seen
        // to take 20 s to meet.
        const bool up = writeConfig(A, &reason) && writeConfig(B, &reason) && launch(A, &reason) &&
                        waitUntilAnswering(A, kAnswerMs, &reason) && listening(A, &reason) &&
                        launch(B, &reason) && waitUntilAnswering(B, kAnswerMs, &reason) &&
                        listening(B, &reason);
        if (up)
            break;
        // Neither daemon may outlive its attempt: the next one rewrites its config and ports. A
        // side that was not launched is passed over by stop().
        stop(A);
        stop(B);
        if (attempt == kAttempts)
            return fail(reason);
    }
    // What is left of the 30 s, but at least 1 s: after 12 s of attempts 18000 ms, after 31 s
    // still 1000 ms. Each of the two waits may take that long.
    const int left = int(std::max<qint64>(kStartMs - clock.elapsed(), 1000));
    return waitUntilReady(A, left, &reason) && waitUntilReady(B, left, &reason) ? true
                                                                                : fail(reason);
}

// Runs the program once to its end and reads the new device ID from the config it leaves in
// d.home, which the caller must have set.
bool SyncthingPair::generate(Daemon& d, const QString& name, QString* whyNot)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(environment());
    p.start(m_program,
            {QStringLiteral("generate"), QStringLiteral("--home=") + d.home,
             QStringLiteral("--no-default-folder"), QStringLiteral("--skip-port-probing")});
    // False on a timeout and also when the program could not be started. If it still runs, the
    // QProcess destructor kills it on return.
    const bool finished = p.waitForFinished(kAnswerMs);
    const QByteArray output = p.readAll();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *whyNot = QStringLiteral("syncthing generate failed for %1: %2")
                      .arg(name, QString::fromLocal8Bit(output));
        return false;
    }
    QFile config(d.home + QStringLiteral("/config.xml"));
    QDomDocument doc;
    if (!config.open(QIODevice::ReadOnly) || !doc.setContent(&config)) {
        *whyNot = QStringLiteral("syncthing generate left no readable config.xml in ") + d.home;
        return false;
    }
    // The first device is the side's own, as the peer is added only later, by writeConfig(), and
    // behind it.
    d.deviceId = doc.documentElement()
                     .firstChildElement(QStringLiteral("device"))
                     .attribute(QStringLiteral("id"));
    if (d.deviceId.isEmpty()) {
        *whyNot = QStringLiteral("no device ID in ") + config.fileName();
        return false;
    }
    return true;
}

// Edits the generated config in place and can be repeated. The device IDs and ports of both sides
// must be set before, and the daemon must be launched after, to start with these settings.
bool SyncthingPair::writeConfig(Side side, QString* whyNot)
{
    const Daemon& d = m_sides[side];
    const Daemon& peer = m_sides[peerOf(side)];
    QFile file(d.home + QStringLiteral("/config.xml"));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        *whyNot = QStringLiteral("can't read ") + file.fileName();
        return false;
    }
    // Closed so that the same QFile can be opened again for writing at the end.
    file.close();
    QDomElement root = doc.documentElement();

    // Only the two devices and the one folder: the device's own entry comes
    // first, as generate wrote it; a peer or folder of an earlier attempt goes.
    QDomElement self = root.firstChildElement(QStringLiteral("device"));
    self.setAttribute(QStringLiteral("name"), sideName(side));
    for (QDomElement e = self.nextSiblingElement(QStringLiteral("device")); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement(QStringLiteral("device"));
        root.removeChild(e);
        e = next;
    }
    removeChildren(root, QStringLiteral("folder"));

    // The peer and the folder start from the defaults generate wrote, as the
    // GUI's "add" does: an element left out of config.xml reads as zero, not
    // as its default, and a folder without maxConflicts makes no conflict
    // copies at all.
    const QDomElement defaults = root.firstChildElement(QStringLiteral("defaults"));
    // A deep copy, so the defaults themselves stay as they are for the next attempt. Without
    // defaults the clone is null and a bare element takes its place.
    QDomElement other =
        defaults.firstChildElement(QStringLiteral("device")).cloneNode().toElement();
    if (other.isNull())
        other = doc.createElement(QStringLiteral("device"));
    other.setAttribute(QStringLiteral("id"), peer.deviceId);
    other.setAttribute(QStringLiteral("name"), sideName(peerOf(side)));
    other.setAttribute(QStringLiteral("introducer"), QStringLiteral("false"));
    // The port the peer listens on, not this side's own: if A got ports[0], B's config names
    // ports[0] here and A's own listenAddress does too.
    setText(other, QStringLiteral("address"),
            QStringLiteral("tcp://127.0.0.1:%1").arg(peer.listenPort));
    setText(other, QStringLiteral("paused"), QStringLiteral("false"));
    setText(other, QStringLiteral("autoAcceptFolders"), QStringLiteral("false"));
    // Behind self, since the first device is taken as the side's own when the config is edited
    // again.
    root.insertAfter(other, self);

    QDomElement folder =
        defaults.firstChildElement(QStringLiteral("folder")).cloneNode().toElement();
    if (folder.isNull())
        folder = doc.createElement(QStringLiteral("folder"));
    folder.setAttribute(QStringLiteral("id"), kFolderId);
    folder.setAttribute(QStringLiteral("label"), kFolderId);
    folder.setAttribute(QStringLiteral("path"), d.path);
    folder.setAttribute(QStringLiteral("type"), QStringLiteral("sendreceive"));
    // Changes are found in two ways: the watcher reports them after about a second, and a full
    // scan every 10 s finds what it missed. rescan() is for a test that can't wait for either.
    folder.setAttribute(QStringLiteral("rescanIntervalS"), QStringLiteral("10"));
    folder.setAttribute(QStringLiteral("fsWatcherEnabled"), QStringLiteral("true"));
    folder.setAttribute(QStringLiteral("fsWatcherDelayS"), QStringLiteral("1"));
    // Members copied from the defaults go first, so that exactly this side and its peer are
    // listed.
    removeChildren(folder, QStringLiteral("device"));
    for (const QString& id : {d.deviceId, peer.deviceId}) {
        QDomElement member = doc.createElement(QStringLiteral("device"));
        member.setAttribute(QStringLiteral("id"), id);
        // If the folder has no minDiskFree yet, the reference is null and Qt puts the member at
        // the front, so it is added in either case.
        folder.insertBefore(member, folder.firstChildElement(QStringLiteral("minDiskFree")));
    }
    // A test's disk may be nearly full: Syncthing's default stops pulling
    // below 1 % free, which on a large disk is gigabytes.
    setText(folder, QStringLiteral("minDiskFree"), QStringLiteral("0"));
    // The unit is an attribute, which setText() does not touch; child() finds the element just
    // filled.
    child(folder, QStringLiteral("minDiskFree"))
        .setAttribute(QStringLiteral("unit"), QStringLiteral("%"));
    root.insertAfter(folder, other);

    // Must agree with request(), which speaks plain HTTP to guiPort and sends apiKey with each
    // call.
    QDomElement gui = child(root, QStringLiteral("gui"));
    gui.setAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
    gui.setAttribute(QStringLiteral("tls"), QStringLiteral("false"));
    setText(gui, QStringLiteral("address"), QStringLiteral("127.0.0.1:%1").arg(d.guiPort));
    setText(gui, QStringLiteral("apikey"), d.apiKey);

    // Nothing beyond the loopback: no discovery, relays, NAT traversal (and
    // with it STUN), usage or crash reports, upgrades; no browser.
    QDomElement options = child(root, QStringLiteral("options"));
    // The listenAddress text is also the key under which listening() looks up the listener's
    // status, so the two must be spelt alike.
    const std::pair<const char*, QString> settings[] = {
        {"listenAddress", QStringLiteral("tcp://127.0.0.1:%1").arg(d.listenPort)},
        {"globalAnnounceEnabled", QStringLiteral("false")},
        {"localAnnounceEnabled", QStringLiteral("false")},
        {"announceLANAddresses", QStringLiteral("false")},
        {"relaysEnabled", QStringLiteral("false")},
        {"natEnabled", QStringLiteral("false")},
        {"urAccepted", QStringLiteral("-1")},
        {"crashReportingEnabled", QStringLiteral("false")},
        {"autoUpgradeIntervalH", QStringLiteral("0")},
        {"startBrowser", QStringLiteral("false")},
        // A side that comes back is dialled again within a second, not a
        // minute.
        {"reconnectionIntervalS", QStringLiteral("1")},
        // Under a loaded test run a niced daemon falls behind its bounds.
        {"setLowPriority", QStringLiteral("false")},
        {"minHomeDiskFree", QStringLiteral("0")},
    };
    for (const auto& [tag, value] : settings)
        setText(options, QString::fromLatin1(tag), value);

    // Flushed here so that a write error, such as a full disk, shows in this result and not unseen
    // when the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(doc.toByteArray(4)) <= 0 || !file.flush()) {
        *whyNot = QStringLiteral("can't write ") + file.fileName();
        return false;
    }
    return true;
}

// Serves both generate and serve, so the two runs see the same homes and settings.
QProcessEnvironment SyncthingPair::environment() const
{
    // Its own home and nothing from the caller's environment that would send
    // it to other places, addresses or settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"STGUIADDRESS", "STGUIAPIKEY", "STHOMEDIR", "STCONFDIR", "STDATADIR",
                             "STTRACE", "STGUIASSETS", "all_proxy", "ALL_PROXY", "http_proxy",
                             "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
        env.remove(QString::fromLatin1(name));
    const QString home = m_tmp.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    // One process, no monitor that would restart it: its process ID is the
    // daemon's.
    env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    // A good neighbour to the other tests of a parallel run.
    env.insert(QStringLiteral("GOMAXPROCS"), QStringLiteral("2"));
    // Named, the hash is not chosen by a benchmark of a second at each start.
    env.insert(QStringLiteral("STHASHING"), QStringLiteral("minio"));
    return env;
}

// True means the process exists, not that it answers: callers go on with waitUntilAnswering() and
// listening().
bool SyncthingPair::launch(Side side, QString* whyNot)
{
    Daemon& d = m_sides[side];
    {
        // The block closes the log before the daemon opens it. The file is appended to at each
        // start, and this line marks where a new run begins.
        QFile log(d.logFile);
        if (log.open(QIODevice::Append))
            log.write(QStringLiteral("--- started %1, listening on %2, REST on %3\n")
                          .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
                          .arg(d.listenPort)
                          .arg(d.guiPort)
                          .toUtf8());
    }
    d.process = std::make_unique<QProcess>();
    QProcess& p = *d.process;
    // Both output channels go straight into the log file. Through a pipe, the daemon could block
    // once the pipe is full, as nothing here reads it while a test works.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(d.logFile, QIODevice::Append);
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(d.home);
    p.start(m_program, {QStringLiteral("serve"), QStringLiteral("--home=") + d.home,
                        QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                        QStringLiteral("--no-upgrade"), QStringLiteral("--logflags=6")});
    if (!p.waitForStarted(kAnswerMs)) {
        *whyNot =
            QStringLiteral("can't start syncthing for %1: %2").arg(sideName(side), p.errorString());
        // Without a process object, running() says false and stop() has nothing to do.
        d.process.reset();
        return false;
    }
    return true;
}

// Asks the daemon to end, kills it if it is still there after 10 s, and drops the process object,
// so a second call does nothing. Home, config and log stay for resume().
void SyncthingPair::stop(Side side)
{
    std::unique_ptr<QProcess>& p = m_sides[side].process;
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(kStopMs)) {
            p->kill();
            p->waitForFinished(kStopMs);
        }
    }
    p.reset();
}

// Starts a stopped side again with the config and ports it had. It waits for the link in both
// directions, so the peer must be running, or this fails after 30 s. A side already running is
// taken as it is.
bool SyncthingPair::resume(Side side, QString* whyNot)
{
    QString reason;
    if (running(side))
        return true;
    const bool ok = launch(side, &reason) && waitUntilAnswering(side, kAnswerMs, &reason) &&
                    listening(side, &reason) && waitUntilReady(side, kStartMs, &reason);
    if (!ok && whyNot)
        *whyNot = reason;
    return ok;
}

bool SyncthingPair::running(Side side) const
{
    const auto& p = m_sides[side].process;
    // QProcess learns of an exit while events are handled, which is why the pauses in waitFor()
    // matter to this answer.
    return p && p->state() == QProcess::Running;
}

// Nothing comes back when the side is not running, on a network error, on an HTTP error status or
// after ms. An empty body is still an answer, and rescan() relies on that difference.
std::optional<QByteArray> SyncthingPair::request(Side side, const QByteArray& verb,
                                                 const QString& pathAndQuery, int ms)
{
    if (!running(side))
        return std::nullopt;
    const Daemon& d = m_sides[side];
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d.guiPort).arg(pathAndQuery)));
    req.setRawHeader("X-API-Key", d.apiKey.toLatin1());
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(req, verb));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    // abort() makes the reply emit finished, so a timeout leaves the loop by the same way as an
    // answer.
    QObject::connect(&bound, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    bound.start(ms);
    // A reply that is already finished has sent its signal, and exec() would then wait with
    // nothing left to quit it.
    if (!reply->isFinished())
        loop.exec();
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return reply->readAll();
}

// A failed call and a body that is not a JSON object both give an empty object, so callers must
// choose defaults that can't pass for a good answer.
QJsonObject SyncthingPair::get(Side side, const QString& pathAndQuery)
{
    const std::optional<QByteArray> body = request(side, "GET", pathAndQuery, kRequestMs);
    return body ? QJsonDocument::fromJson(*body).object() : QJsonObject();
}

bool SyncthingPair::waitUntilAnswering(Side side, int ms, QString* whyNot)
{
    const bool answered = waitFor(
        [&] {
            // A daemon that has ended will not answer any more, so its end stops the wait early.
            return !running(side) ||
                   get(side, QStringLiteral("/rest/system/ping")).value("ping") == "pong";
        },
        ms);
    // The wait also succeeds when the process ended, so running() has to tell the two apart.
    if (answered && running(side))
        return true;
    *whyNot = QStringLiteral("syncthing for %1 %2; its log ends:\n%3")
                  .arg(sideName(side),
                       running(side) ? QStringLiteral("did not answer within %1 s").arg(ms / 1000)
                                     : QStringLiteral("ended"),
                       tail(side));
    return false;
}

// The REST side can answer while the sync port could not be bound. The status entry for the
// address says which it is; an error there makes start() try again with other ports.
bool SyncthingPair::listening(Side side, QString* whyNot)
{
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(m_sides[side].listenPort);
    // Kept outside the poll so that the last error seen can go into the message.
    QJsonValue error;
    const bool reported = waitFor(
        [&] {
            const QJsonObject status = get(side, QStringLiteral("/rest/system/status"))
                                           .value(QStringLiteral("connectionServiceStatus"))
                                           .toObject()
                                           .value(address)
                                           .toObject();
            error = status.value(QStringLiteral("error"));
            return !status.isEmpty();
        },
        kAnswerMs);
    if (reported && (error.isNull() || error.toString().isEmpty()))
        return true;
    *whyNot = QStringLiteral("syncthing for %1 does not listen on %2: %3")
                  .arg(sideName(side), address,
                       reported ? error.toString() : QStringLiteral("no word of it"));
    return false;
}

// A missing key at any step gives an empty object and in the end false, so no answer counts as not
// connected.
bool SyncthingPair::connected(Side side)
{
    return get(side, QStringLiteral("/rest/system/connections"))
        .value(QStringLiteral("connections"))
        .toObject()
        .value(m_sides[peerOf(side)].deviceId)
        .toObject()
        .value(QStringLiteral("connected"))
        .toBool();
}

QJsonObject SyncthingPair::folderStatus(Side side)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("folder"), kFolderId);
    return get(side, QStringLiteral("/rest/db/status?") + query.toString(QUrl::FullyEncoded));
}

bool SyncthingPair::folderRunning(Side side)
{
    // An empty state means that there was no answer. Any state not ruled out here, such as
    // scanning, counts as started.
    const QString state = folderStatus(side).value(QStringLiteral("state")).toString();
    return !state.isEmpty() && state != QStringLiteral("error") &&
           state != QStringLiteral("unknown") && state != QStringLiteral("paused");
}

// Ready means that both sides report the link, as one can see it before the other, and that this
// side's folder has started.
bool SyncthingPair::waitUntilReady(Side side, int ms, QString* whyNot)
{
    bool linked = false;
    bool folder = false;
    const bool ready = waitFor(
        [&] {
            linked = connected(side) && connected(peerOf(side));
            folder = folderRunning(side);
            return !running(side) || (linked && folder);
        },
        ms);
    if (ready && running(side))
        return true;
    // Names the first cause that applies: an ended process, then the link, then the folder, whose
    // status is fetched afresh for the message.
    QString what = !running(side) ? QStringLiteral("ended")
                   : !linked
                       ? QStringLiteral("did not connect to its peer")
                       : QStringLiteral("did not start the folder (%1)")
                             .arg(QString::fromUtf8(
                                 QJsonDocument(folderStatus(side)).toJson(QJsonDocument::Compact)));
    *whyNot = QStringLiteral("syncthing for %1 %2 within %3 s; its log ends:\n%4")
                  .arg(sideName(side), what)
                  .arg(ms / 1000)
                  .arg(tail(side));
    return false;
}

bool SyncthingPair::rescan(Side side)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("folder"), kFolderId);
    return request(side, "POST",
                   QStringLiteral("/rest/db/scan?") + query.toString(QUrl::FullyEncoded), kScanMs)
        .has_value();
}

bool SyncthingPair::waitUntil(const std::function<bool()>& done, int ms)
{
    return waitFor(done, ms);
}

// One look at both sides; a single open item or unanswered question makes it false.
bool SyncthingPair::inSyncOnce()
{
    for (Side side : {A, B}) {
        if (!connected(side))
            return false;
        const QJsonObject status = folderStatus(side);
        // The default of -1 keeps a missing count from reading as 0, which would pass for nothing
        // needed.
        if (status.value(QStringLiteral("state")).toString() != QStringLiteral("idle") ||
            status.value(QStringLiteral("needTotalItems")).toInt(-1) != 0)
            return false;
        // The status above tells what this side lacks, the completion what it believes its peer
        // lacks. Both are asked, since a peer that has not yet heard of a change reports that it
        // needs nothing.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("folder"), kFolderId);
        query.addQueryItem(QStringLiteral("device"), m_sides[peerOf(side)].deviceId);
        const QJsonObject completion =
            get(side, QStringLiteral("/rest/db/completion?") + query.toString(QUrl::FullyEncoded));
        // Deletions still to be passed on are counted apart from the items, so both counts must be
        // 0.
        if (completion.value(QStringLiteral("completion")).toDouble(-1) < 100 ||
            completion.value(QStringLiteral("needItems")).toInt(-1) != 0 ||
            completion.value(QStringLiteral("needDeletes")).toInt(-1) != 0)
            return false;
    }
    return true;
}

// The time for the two scans comes out of ms. If they use it all, waitFor() gets 0 and looks once,
// which can't give two good looks, so the result is false.
bool SyncthingPair::waitInSync(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // What was just written is in the daemons' indexes before the question is
    // asked, whatever the watch has noticed yet.
    if (!rescan(A) || !rescan(B))
        return false;
    // Two good looks in a row are needed, with a pause between them, and a bad one starts the
    // count again: good, bad, good, good counts 1, 0, 1, 2.
    int inARow = 0;
    return waitFor(
        [&] {
            inARow = inSyncOnce() ? inARow + 1 : 0;
            return inARow >= 2;
        },
        int(std::max<qint64>(ms - clock.elapsed(), 0)));
}

// Holds the output of every start of this side, failed attempts included; empty if the file can't
// be read.
QString SyncthingPair::log(Side side) const
{
    QFile f(m_sides[side].logFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QString SyncthingPair::tail(Side side) const
{
    QStringList lines = log(side).split(QLatin1Char('\n'));
    // Of 25 entries the first 5 go. A log that ends in a line break has an empty last entry, which
    // counts as one of the 20.
    if (lines.size() > 20)
        lines = lines.mid(lines.size() - 20);
    return lines.join(QLatin1Char('\n'));
}
