// The folder of versions as a place on disk: what a failed write leaves in
// it.

#include "history/history.h"
#include "store/names.h"
#include "support/fixtures.h"
#include "support/tmpfs.h"

#include <QDir>
#include <QTest>

namespace {

const QString kState = QStringLiteral("SLUS_012.34.000");
const QByteArray kKept = "the bytes kept first";

} // namespace

class TestHistoryFolder : public QObject {
    Q_OBJECT

  private slots:
    // While the disk is full the take-in is tried again and again: no try
    // leaves a file behind, wherever its write failed.
    void aFullDiskLeavesNoFileBehind_data()
    {
        QTest::addColumn<QString>("stateName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bytes new to the folder")
            << QStringLiteral("SLUS_012.34.001") << QByteArray("bytes new to the folder");
        QTest::newRow("a record of bytes kept already")
            << QStringLiteral("SLUS_012.34.001") << kKept;
        QTest::newRow("the first record of a new game")
            << QStringLiteral("SLUS_555.55.000") << kKept;
    }
    void aFullDiskLeavesNoFileBehind()
    {
        QFETCH(QString, stateName);
        QFETCH(QByteArray, bytes);
        fixture::ProgramDir dir;
        Tmpfs fs(dir.path(), "size=256k");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        QVERIFY(QDir().mkpath(dir.stateDir()));
        QVERIFY(dir.write(kState, kKept));
        history::Folder folder(dir.stateDir());
        QCOMPARE(folder.takeIn().kept, 1);
        QVERIFY(dir.write(stateName, bytes));
        QVERIFY(fs.fill());

        const auto before = fixture::checksums(folder.path());
        for (int retry = 0; retry < 3; ++retry) {
            const history::TakeIn took = folder.takeIn();
            QVERIFY(took.failure.failed());
            QCOMPARE(took.kept, 0);
        }
        QCOMPARE(fixture::checksums(folder.path()).keys(), before.keys());
        QCOMPARE(fixture::checksums(folder.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestHistoryFolder)
#include "test_history_folder.moc"
