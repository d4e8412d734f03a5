// The two-machine fixture itself: two Syncthing daemons on the loopback carry
// a folder of versions from one machine to the other, byte for byte, and one
// side can be stopped and resumed to make the machines part and meet again.

#include "history/history.h"
#include "support/syncthing.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every file below dir that the sync carries, by its relative path, with its
// bytes: Syncthing's own marker and its files still arriving are left out.
QMap<QString, QByteArray> contents(const QString& dir)
{
    QMap<QString, QByteArray> files;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        if (relative.startsWith(QStringLiteral(".stfolder")) ||
            it.fileName().startsWith(QStringLiteral(".syncthing.")))
            continue;
        QFile f(it.filePath());
        files.insert(relative,
                     f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return files;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(SyncthingPair::Side)

class TestSyncthing : public QObject {
    Q_OBJECT

    QTemporaryDir m_machineA;
    QTemporaryDir m_machineB;
    std::unique_ptr<SyncthingPair> m_pair;

    [[nodiscard]] QString folder(SyncthingPair::Side side) const
    {
        return (side == SyncthingPair::A ? m_machineA : m_machineB).filePath(history::kFolderName);
    }

    // The daemons' logs go with a failure, to tell a slow machine from a
    // broken setup.
    void printLogsOnFailure()
    {
        if (m_pair && QTest::currentTestFailed())
            qWarning().noquote() << "syncthing A:\n"
                                 << m_pair->log(SyncthingPair::A) << "\nsyncthing B:\n"
                                 << m_pair->log(SyncthingPair::B);
    }

  private slots:
    void initTestCase()
    {
        QVERIFY(m_machineA.isValid() && m_machineB.isValid());
        m_pair =
            std::make_unique<SyncthingPair>(folder(SyncthingPair::A), folder(SyncthingPair::B));
        QElapsedTimer clock;
        clock.start();
        QString whyNot;
        if (!m_pair->start(&whyNot)) {
            if (m_pair->missing())
                QSKIP(qPrintable(whyNot));
            QFAIL(qPrintable(whyNot));
        }
        qInfo("both daemons connected with the folder running after %lld ms", clock.elapsed());
    }

    void cleanup() { printLogsOnFailure(); }

    void aFileArrivesOnTheOtherSideByteForByte_data()
    {
        QTest::addColumn<SyncthingPair::Side>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a small record, A to B")
            << SyncthingPair::A << QStringLiteral("SCUS_941.63/name.1-ab") << QByteArray("a name");
        QTest::newRow("a state of every byte value, B to A")
            << SyncthingPair::B << QStringLiteral("objects/1f/1f2e3d")
            << randomBytes(1024 * 1024 + 17, 5);
        QTest::newRow("an empty file, A to B")
            << SyncthingPair::A << QStringLiteral("SCUS_941.63/empty") << QByteArray();
    }
    void aFileArrivesOnTheOtherSideByteForByte()
    {
        QFETCH(SyncthingPair::Side, from);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const SyncthingPair::Side to =
            from == SyncthingPair::A ? SyncthingPair::B : SyncthingPair::A;
        const QString target = folder(to) + QLatin1Char('/') + name;

        QElapsedTimer clock;
        clock.start();
        QVERIFY(writeFile(folder(from) + QLatin1Char('/') + name, bytes));
        // The watch alone carries it: no scan is asked for.
        QVERIFY2(SyncthingPair::waitUntil(
                     [&] { return QFile::exists(target) && readFile(target) == bytes; }, 20000),
                 qPrintable(QStringLiteral("%1 did not arrive").arg(name)));
        qInfo("%s arrived after %lld ms", qPrintable(name), clock.elapsed());
        QVERIFY(m_pair->waitInSync(20000));
        QCOMPARE(contents(folder(to)), contents(folder(from)));
    }

    // Apart, each machine writes a path of its own and both write one path
    // with bytes of their own; once they meet again both hold every path and
    // agree on the shared one. Which side's bytes take the path is the sync
    // engine's choice (the newer write, as seen: reported, not asserted); the
    // other's are not lost but kept beside it as a conflict copy, as
    // Syncthing does with its default settings.
    void whatBothWroteWhileApartMeetsAgain()
    {
        m_pair->stop(SyncthingPair::B);
        QVERIFY(!m_pair->running(SyncthingPair::B));
        QVERIFY(
            SyncthingPair::waitUntil([&] { return !m_pair->connected(SyncthingPair::A); }, 10000));

        const QString shared = QStringLiteral("SCUS_941.63/index.1-shared");
        const QByteArray fromA = "written on A while apart";
        const QByteArray fromB = "written on B while apart, longer";
        QVERIFY(writeFile(folder(SyncthingPair::A) + QStringLiteral("/only-on-A"), "A's own"));
        QVERIFY(writeFile(folder(SyncthingPair::A) + QLatin1Char('/') + shared, fromA));
        // Make sure A has taken its file in before B's comes.
        QVERIFY(m_pair->rescan(SyncthingPair::A));
        QVERIFY(writeFile(folder(SyncthingPair::B) + QStringLiteral("/only-on-B"), "B's own"));
        QVERIFY(writeFile(folder(SyncthingPair::B) + QLatin1Char('/') + shared, fromB));

        QElapsedTimer clock;
        clock.start();
        QString whyNot;
        QVERIFY2(m_pair->resume(SyncthingPair::B, &whyNot), qPrintable(whyNot));
        qInfo("B resumed and reconnected after %lld ms", clock.elapsed());
        QVERIFY(m_pair->waitInSync(30000));
        qInfo("in sync again after %lld ms", clock.elapsed());

        const auto onA = contents(folder(SyncthingPair::A));
        const auto onB = contents(folder(SyncthingPair::B));
        QCOMPARE(onB, onA);
        QCOMPARE(onA.value(QStringLiteral("only-on-A")), QByteArray("A's own"));
        QCOMPARE(onA.value(QStringLiteral("only-on-B")), QByteArray("B's own"));
        const QByteArray winner = onA.value(shared);
        QVERIFY2(winner == fromA || winner == fromB, winner.constData());
        const QByteArray loser = winner == fromA ? fromB : fromA;

        const QRegularExpression conflictName(QStringLiteral(
            "^SCUS_941\\.63/index\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}\\.1-shared$"));
        QStringList conflicts;
        for (auto it = onA.cbegin(); it != onA.cend(); ++it) {
            if (it.key().contains(QStringLiteral(".sync-conflict-")))
                conflicts << it.key();
        }
        qInfo("the shared path holds %s's bytes; conflict copies: %s", winner == fromA ? "A" : "B",
              conflicts.isEmpty() ? "none" : qPrintable(conflicts.join(QStringLiteral(", "))));
        QCOMPARE(conflicts.size(), 1);
        QVERIFY2(conflictName.match(conflicts.first()).hasMatch(), qPrintable(conflicts.first()));
        QCOMPARE(onA.value(conflicts.first()), loser);
    }
};

QTEST_GUILESS_MAIN(TestSyncthing)
#include "test_syncthing.moc"
