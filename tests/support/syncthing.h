#pragma once
// Two Syncthing daemons on 127.0.0.1 that share one folder between two
// "machines" of one test: each side's path is the same Syncthing folder, so
// what one side writes there arrives on the other. Everything they keep (their
// homes, keys, databases and logs) lives in a temporary directory of the
// pair's own; they talk to each other and to the test over the loopback only,
// on ports of their own, with discovery, relays, NAT traversal, usage and
// crash reports and upgrades all off. One side can be stopped and resumed to
// make the two machines part and meet again.
//
// Syncthing writes a marker directory `.stfolder` into each shared path, and
// its incoming files first as `.syncthing.NAME.tmp` beside their target. A
// path both sides wrote while apart holds one side's bytes once they meet
// (the newer write, as seen), the other's kept beside it as a conflict copy,
// `index.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.1-shared` for `index.1-shared`:
// the folder has Syncthing's defaults but for its scans and the free space
// it asks for. No ignore file is written: what the folder keeps out of the
// sync is its owner's business.

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

class SyncthingPair {
  public:
    enum Side { A = 0, B = 1 };

    // The folder ID both sides share.
    static const QString kFolderId;

    // pathA and pathB: the folder on each side, made if missing.
    SyncthingPair(const QString& pathA, const QString& pathB);
    // Stops the daemons it started, by their process IDs.
    ~SyncthingPair();
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    // Finds syncthing, makes both homes and starts both daemons, then waits
    // (at most 30 s) until they are connected and the folder runs on both.
    // False, with the reason in whyNot (in words fit for QSKIP where
    // syncthing is not installed), when any of that fails.
    [[nodiscard]] bool start(QString* whyNot);
    // Whether start() failed because there is no syncthing to run.
    [[nodiscard]] bool missing() const { return m_missing; }

    // Ends one side's daemon (terminate, then kill after 10 s): the two are
    // apart until resume().
    void stop(Side side);
    // Starts a stopped side again with the same home and waits (at most
    // 30 s) until the two are connected again and its folder runs.
    [[nodiscard]] bool resume(Side side, QString* whyNot = nullptr);
    [[nodiscard]] bool running(Side side) const;
    // Whether the side's daemon answers and sees its peer connected.
    [[nodiscard]] bool connected(Side side);

    // Has the side scan its folder now; returns once the scan is done.
    [[nodiscard]] bool rescan(Side side);
    // Processes events and polls done every 50 ms until it holds or ms have
    // passed; whether it held.
    static bool waitUntil(const std::function<bool()>& done, int ms);
    // Scans both folders, then waits until everything either side holds is
    // carried: both connected, the folder idle with nothing needed on both,
    // and each reporting its peer complete, twice in a row. False at once
    // while a side is stopped.
    [[nodiscard]] bool waitInSync(int ms);

    // The side's answer to /rest/db/status for the folder; empty when it
    // does not answer.
    [[nodiscard]] QJsonObject folderStatus(Side side);
    // The side's daemon's output since start(), all its runs.
    [[nodiscard]] QString log(Side side) const;
    [[nodiscard]] QString deviceId(Side side) const { return m_sides[side].deviceId; }
    [[nodiscard]] QString path(Side side) const { return m_sides[side].path; }

  private:
    struct Daemon {
        QString path;
        QString home;
        QString logFile;
        QString deviceId;
        QString apiKey;
        quint16 listenPort = 0;
        quint16 guiPort = 0;
        std::unique_ptr<QProcess> process;
    };

    bool generate(Daemon& d, const QString& name, QString* whyNot);
    bool writeConfig(Side side, QString* whyNot);
    [[nodiscard]] QProcessEnvironment environment() const;
    bool launch(Side side, QString* whyNot);
    bool waitUntilAnswering(Side side, int ms, QString* whyNot);
    bool waitUntilReady(Side side, int ms, QString* whyNot);
    bool listening(Side side, QString* whyNot);
    bool folderRunning(Side side);
    bool inSyncOnce();
    QString tail(Side side) const;

    // A REST call to one side: the body of its answer, none on any failure
    // or after ms.
    std::optional<QByteArray> request(Side side, const QByteArray& verb,
                                      const QString& pathAndQuery, int ms);
    // A GET's answer as an object, empty on any failure or after 3 s.
    QJsonObject get(Side side, const QString& pathAndQuery);

    QTemporaryDir m_tmp;
    QString m_program;
    bool m_missing = false;
    std::array<Daemon, 2> m_sides;
    QNetworkAccessManager m_network;
};
