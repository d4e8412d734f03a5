// The folder of versions carried between two machines by real Syncthing
// daemons on the loopback: each machine's versions are listed on the other
// and brought back there, both saves of one slot made while apart are kept
// on both with no conflict copy, one machine's drops leave the other's
// versions, and a record that arrives before its bytes is offered only once
// they are whole.

#include "history/history.h"
#include "sstates/names.h"
#include "support/syncthing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kState = QStringLiteral("SCUS_941.63.001");
const history::Machine kDesk{QStringLiteral("00000000000000a1"), QStringLiteral("desk")};
const history::Machine kDeck{QStringLiteral("00000000000000b2"), QStringLiteral("deck")};
constexpr int kCarryMs = 30000;

// One machine: its emulator folder with sstates, and the folder of versions
// beside it, written as that machine.
struct Machine {
    QTemporaryDir dir;
    QString stateDir = sstates::stateDirectory(dir.path());
    std::unique_ptr<history::Folder> folder;
    explicit Machine(const history::Machine& who)
    {
        QDir().mkpath(stateDir);
        folder = std::make_unique<history::Folder>(stateDir);
        folder->setMachine(who);
    }
    [[nodiscard]] QString versions() const
    {
        return QDir(dir.path()).filePath(history::kFolderName);
    }
    // The emulator saving the slot, secondsAgo before now, with its picture.
    void save(const QByteArray& state, int secondsAgo) const
    {
        const QString path = sstates::statePath(stateDir, kState);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(state) == state.size());
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo),
                              QFileDevice::FileModificationTime));
        QFile picture(sstates::statePath(stateDir, kState + QStringLiteral(".pic")));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("picture of " + state) > 0);
    }
    [[nodiscard]] QByteArray slot() const
    {
        QFile f(sstates::statePath(stateDir, kState));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The slot's versions as "machine:bytes", newest first.
    [[nodiscard]] QStringList listed() const
    {
        QStringList out;
        for (const history::Version& v : folder->versions(kState)) {
            QFile f(folder->objectPath(v.state));
            out.append(v.machine + u':' +
                       QString::fromLatin1(f.open(QIODevice::ReadOnly) ? f.readAll() : "?"));
        }
        return out;
    }
};

// The files below dir, by relative path, that a sync engine names as a
// conflict copy.
QStringList conflictCopies(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QStringLiteral("sync-conflict")))
            found.append(QDir(dir).relativeFilePath(path));
    }
    return found;
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT

    std::unique_ptr<Machine> m_desk;
    std::unique_ptr<Machine> m_deck;
    std::unique_ptr<SyncthingPair> m_pair;

    // Until the other side lists what is asked, or the time is up.
    bool carried(const Machine& on, const QStringList& expected)
    {
        return SyncthingPair::waitUntil([&] { return on.listed() == expected; }, kCarryMs);
    }

  private slots:
    void init()
    {
        m_desk = std::make_unique<Machine>(kDesk);
        m_deck = std::make_unique<Machine>(kDeck);
        m_pair = std::make_unique<SyncthingPair>(m_desk->versions(), m_deck->versions());
        QString whyNot;
        if (!m_pair->start(&whyNot)) {
            if (m_pair->missing())
                QSKIP(qPrintable(whyNot));
            QFAIL(qPrintable(whyNot));
        }
    }
    void cleanup()
    {
        if (m_pair && QTest::currentTestFailed())
            qWarning().noquote() << "syncthing A:\n"
                                 << m_pair->log(SyncthingPair::A) << "\nsyncthing B:\n"
                                 << m_pair->log(SyncthingPair::B);
        m_pair.reset();
        m_desk.reset();
        m_deck.reset();
    }

    // What the desk keeps is listed on the deck with the desk's name, and
    // brought back into the deck's slot from there.
    void aVersionKeptOnOneIsRestoredOnTheOther()
    {
        m_desk->save("saved on the desk", 60);
        QCOMPARE(m_desk->folder->takeIn().kept, 1);
        QVERIFY2(carried(*m_deck, {QStringLiteral("desk:saved on the desk")}),
                 qPrintable(m_deck->listed().join(u',')));
        const auto newer = m_deck->folder->newerElsewhere(kState);
        QVERIFY(newer);
        QCOMPARE(newer->machine, QStringLiteral("desk"));
        QVERIFY(!m_deck->folder->restore(m_deck->folder->versions(kState).front()).failed());
        QCOMPARE(m_deck->slot(), QByteArray("saved on the desk"));
        QVERIFY(!m_deck->folder->newerElsewhere(kState));
    }

    // Both save the slot while apart; when they meet, both versions are on
    // both, and the engine had nothing to make a conflict copy of.
    void bothSavingOneSlotWhileApartKeepBoth()
    {
        m_pair->stop(SyncthingPair::B);
        m_desk->save("the desk's save", 30);
        m_deck->save("the deck's save", 30);
        QCOMPARE(m_desk->folder->takeIn().kept, 1);
        QCOMPARE(m_deck->folder->takeIn().kept, 1);
        QString whyNot;
        QVERIFY2(m_pair->resume(SyncthingPair::B, &whyNot), qPrintable(whyNot));
        QVERIFY(m_pair->waitInSync(kCarryMs));
        // Each in the order its records were written: the two are a moment apart.
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QCOMPARE(sorted(m_desk->listed()), (QStringList{QStringLiteral(":the desk's save"),
                                                        QStringLiteral("deck:the deck's save")}));
        QCOMPARE(sorted(m_deck->listed()), (QStringList{QStringLiteral(":the deck's save"),
                                                        QStringLiteral("desk:the desk's save")}));
        QCOMPARE(conflictCopies(m_desk->versions()), QStringList());
        QCOMPARE(conflictCopies(m_deck->versions()), QStringList());
    }

    // The desk saves past what a slot keeps and drops its oldest: the deck
    // keeps every version of its own, bytes and all.
    void aDropOnOneLeavesTheOthersVersions()
    {
        for (int i = 0; i < 3; ++i) {
            m_deck->save("deck " + QByteArray::number(i), 900 - i);
            QCOMPARE(m_deck->folder->takeIn().kept, 1);
        }
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            m_desk->save("desk " + QByteArray::number(i), 600 - i);
            QCOMPARE(m_desk->folder->takeIn().kept, 1);
        }
        QVERIFY(m_pair->waitInSync(kCarryMs));
        const QStringList onDeck = m_deck->listed();
        QCOMPARE(onDeck.filter(QStringLiteral("desk:")).size(), history::kKeptPerSlot);
        QCOMPARE(onDeck.filter(QRegularExpression(QStringLiteral("^:deck \\d$"))),
                 (QStringList{QStringLiteral(":deck 2"), QStringLiteral(":deck 1"),
                              QStringLiteral(":deck 0")}));
        QVERIFY(!onDeck.contains(QStringLiteral("desk:desk 0")));
    }

    // A record that arrives before its object is not offered until the
    // object is there whole, and then it is brought back as any version.
    void aRecordBeforeItsObjectIsOfferedOnceItArrives()
    {
        m_desk->save("late bytes", 60);
        QCOMPARE(m_desk->folder->takeIn().kept, 1);
        const history::Version kept = m_desk->folder->versions(kState).front();
        // The desk's engine has the record to carry but not yet the object.
        const QString object = m_desk->folder->objectPath(kept.state);
        QTemporaryDir aside;
        const QString held = aside.filePath(QStringLiteral("object"));
        QVERIFY(QFile::rename(object, held));
        QVERIFY(m_pair->waitInSync(kCarryMs));
        QVERIFY(QFileInfo::exists(QDir(m_deck->versions())
                                      .filePath(QDir(m_desk->versions())
                                                    .relativeFilePath(m_desk->folder->ownRecordDir(
                                                        sstates::gameIdOf(kState))))));
        QCOMPARE(m_deck->listed(), QStringList());
        QVERIFY(QFile::copy(held, object));
        QVERIFY2(carried(*m_deck, {QStringLiteral("desk:late bytes")}),
                 qPrintable(m_deck->listed().join(u',')));
        QVERIFY(!m_deck->folder->restore(m_deck->folder->versions(kState).front()).failed());
        QCOMPARE(m_deck->slot(), QByteArray("late bytes"));
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
