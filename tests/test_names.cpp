// Names given to states, on real files: kept with the state's bytes through
// overwrites and restores, cleaned of what would change how they read, left
// alone by readers that know only the records, and found by typing in the
// game list.

#include "commands/name.h"
#include "history/history.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "ui/gamelist.h"
#include "ui/gamelistmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kState = sstates::stateFileName(kGame, 1);

// The names on a slot's versions, newest first.
QStringList versionNames(const std::vector<history::Version>& versions)
{
    QStringList names;
    for (const history::Version& v : versions)
        names.append(v.name);
    return names;
}

// The files of the game's record folder, each with its bytes.
QMap<QString, QByteArray> recordFiles(const QString& folder, const QString& gameId)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(QDir(folder).filePath(QStringLiteral("records/") + gameId + u'@' +
                                          history::thisMachine().id),
                    QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT

  private slots:
    // The name belongs to the bytes: overwriting the slot leaves it on the
    // version that held it, and restoring that version brings it back.
    void aNameStaysWithTheStateItWasGiven()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        // No wait for the emulator to finish writing: the test writes at once.
        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.setName(kState, QStringLiteral("before the last boss")).failed());
        QCOMPARE(folder.nameOf(kState), QStringLiteral("before the last boss"));

        QVERIFY(dir.write(kState, QByteArray(2000, 'b')));
        QCOMPARE(folder.nameOf(kState), QString());
        const std::vector<history::Version> earlier = folder.earlierVersions(kState);
        QCOMPARE(versionNames(earlier), QStringList{QStringLiteral("before the last boss")});

        QVERIFY(!folder.restore(earlier.front(), kState).failed());
        QCOMPARE(dir.read(kState), QByteArray(3000, 'a'));
        QCOMPARE(folder.nameOf(kState), QStringLiteral("before the last boss"));
        // And the state it replaced, never named, has none.
        QCOMPARE(versionNames(folder.earlierVersions(kState)), QStringList{QString()});
        QCOMPARE(folder.gameNames(kGame), QStringList{QStringLiteral("before the last boss")});
        QCOMPARE(folder.allNames().value(kGame),
                 QStringList{QStringLiteral("before the last boss")});
    }

    // Each change of name is a record of its own: none written before is
    // changed, the newest wins, and an empty one removes the name.
    void aNewNameIsARecordOfItsOwn()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.setName(kState, QStringLiteral("first")).failed());
        const auto before = recordFiles(folder.path(), kGame);
        QVERIFY(!folder.setName(kState, QStringLiteral("second")).failed());
        const auto after = recordFiles(folder.path(), kGame);
        QCOMPARE(after.size(), before.size() + 1);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(folder.nameOf(kState), QStringLiteral("second"));
        // A name such records leave is read by a fresh look at the folder too.
        QCOMPARE(history::Folder(dir.stateDir()).nameOf(kState), QStringLiteral("second"));

        // The same name again writes nothing.
        QVERIFY(!folder.setName(kState, QStringLiteral("second")).failed());
        QCOMPARE(recordFiles(folder.path(), kGame).size(), after.size());

        QVERIFY(!folder.setName(kState, QString()).failed());
        QCOMPARE(folder.nameOf(kState), QString());
        QCOMPARE(versionNames(folder.versions(kState)), QStringList{QString()});
        QVERIFY(folder.gameNames(kGame).isEmpty());
        QVERIFY(folder.allNames().isEmpty());
    }

    // A name goes with the last version of its state, once the slot's
    // bound drops it, and not before.
    void aNameGoesWithItsLastVersion()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.setName(kState, QStringLiteral("first save")).failed());
        const auto nameRecords = [&] {
            return recordFiles(folder.path(), kGame).keys().filter(QStringLiteral("name."));
        };
        QCOMPARE(nameRecords().size(), 1);
        for (int i = 1; i <= history::kKeptPerSlot; ++i) {
            QVERIFY(dir.write(kState, QByteArray(3000 + i, 'b')));
            QVERIFY(!folder.takeIn().failure.failed());
            if (i == history::kKeptPerSlot - 1) {
                QCOMPARE(versionNames(folder.versions(kState)).back(),
                         QStringLiteral("first save"));
                QCOMPARE(nameRecords().size(), 1);
            }
        }
        QCOMPARE(folder.versions(kState).size(), size_t(history::kKeptPerSlot));
        QVERIFY(folder.allNames().isEmpty());
        QVERIFY(nameRecords().isEmpty());
    }

    // The name records lie among the game's records: the versions, and what
    // they take, read as they did before any name was given.
    void theRecordsReadAsBeforeANameWasGiven()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::Folder folder(dir.stateDir());
        QCOMPARE(folder.takeIn().kept, 1);
        const qint64 bytes = folder.gameBytes(kGame);
        QVERIFY(!folder.setName(kState, QStringLiteral("named")).failed());
        QCOMPARE(folder.versions(kState).size(), size_t(1));
        QCOMPARE(folder.gameBytes(kGame), bytes);
        QCOMPARE(folder.takeIn().kept, 0);
    }

    // What is kept and shown is what was typed, less the characters that
    // move the cursor, end the line or turn the text round; markup stays
    // text.
    void aNameIsCleaned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("markup") << QStringLiteral("<b>boss</b> & <img src=x>")
                                << QStringLiteral("<b>boss</b> & <img src=x>");
        QTest::newRow("controls") << QStringLiteral("a\tb\nc\x1b[31md\x7f")
                                  << QStringLiteral("abc[31md");
        QTest::newRow("direction overrides")
            << QString::fromUtf8("\u202eevil\u202c \u2066x\u2069 \u200fy")
            << QStringLiteral("evil x y");
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf8("one\u2028two\u2029three") << QStringLiteral("onetwothree");
        QTest::newRow("spaces round it") << QStringLiteral("  boss  ") << QStringLiteral("boss");
        QTest::newRow("too long") << QString(100, u'n') << QString(history::kNameMaxLength, u'n');
        QTest::newRow("no half character at the end")
            << QString(history::kNameMaxLength - 1, u'n') + QString::fromUtf8("\U0001F600")
            << QString(history::kNameMaxLength - 1, u'n');
        QTest::newRow("nothing but controls") << QStringLiteral("\r\n\t") << QString();
    }
    void aNameIsCleaned()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(history::cleanName(typed), kept);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.setName(kState, typed).failed());
        QCOMPARE(folder.nameOf(kState), kept);
    }

    // A copied folder may bring a name record nobody cleaned, or one that is
    // no record at all: the name is cleaned as it is read, the rest ignored.
    void aPlantedNameRecordIsReadWithCare()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.setName(kState, QStringLiteral("real")).failed());
        const QString records = folder.ownRecordDir(kGame);
        const QByteArray hash = folder.versions(kState).front().state;
        const auto plant = [&](const QString& name, const QByteArray& text) {
            QFile f(QDir(records).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(text) == text.size());
        };
        // Dated far ahead, so that each would win if it were read.
        plant(QStringLiteral("name.99999999999998-0000000000000000"),
              "state=" + hash + "\nwhat=ever\n");
        plant(QStringLiteral("name.x-0000000000000000"), "state=" + hash + "\nname=bad time\n");
        QCOMPARE(folder.nameOf(kState), QStringLiteral("real"));
        plant(QStringLiteral("name.99999999999999-0000000000000000"),
              "state=" + hash + "\nname=\xe2\x80\xae<i>planted</i>\x1b\n");
        QCOMPARE(folder.nameOf(kState), QStringLiteral("<i>planted</i>"));
    }

    // The command asks with the name there is filled in, keeps what is
    // typed, and changes nothing on Cancel.
    void theCommandAsksForTheName()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::SharedFolder shared(dir.stateDir());
        TestPrompt prompt;
        prompt.textAnswers = {QStringLiteral("boss"), QString(), QStringLiteral("")};
        QVERIFY(commands::NameState(prompt, shared, kGame, 1));
        QCOMPARE(shared.use()->nameOf(kState), QStringLiteral("boss"));
        QCOMPARE(prompt.textRequests.back().text, QString());
        QCOMPARE(prompt.textRequests.back().maxLength, history::kNameMaxLength);

        QVERIFY(!commands::NameState(prompt, shared, kGame, 1)); // cancelled
        QCOMPARE(prompt.textRequests.back().text, QStringLiteral("boss"));
        QCOMPARE(shared.use()->nameOf(kState), QStringLiteral("boss"));

        QVERIFY(commands::NameState(prompt, shared, kGame, 1)); // emptied
        QCOMPARE(shared.use()->nameOf(kState), QString());
        QVERIFY(prompt.messages.isEmpty());
    }

    // A slot emptied while the dialog was open has nothing to name: said,
    // not kept.
    void aStateGoneMeanwhileIsSaid()
    {
        fixture::ProgramDir dir;
        history::SharedFolder shared(dir.stateDir());
        TestPrompt prompt;
        prompt.textAnswers = {QStringLiteral("boss")};
        QVERIFY(!commands::NameState(prompt, shared, kGame, 2));
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY2(prompt.messages.front().contains(QStringLiteral("No state in this slot")),
                 qPrintable(prompt.messages.front()));
        QVERIFY(shared.use()->allNames().isEmpty());
    }

    // Where the name cannot be written (a full disk, a read-only one) the
    // player is told why, the name there was stays, and no part of a
    // record is left behind.
    void aNameThatCannotBeKeptIsSaid_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("full") << false;
        QTest::newRow("read-only") << true;
    }
    void aNameThatCannotBeKeptIsSaid()
    {
        QFETCH(bool, readOnly);
        fixture::ProgramDir dir;
        Tmpfs fs(dir.path(), "size=256k");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        QVERIFY(QDir().mkpath(dir.stateDir()));
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        history::SharedFolder shared(dir.stateDir());
        QVERIFY(!shared.use()->setName(kState, QStringLiteral("kept")).failed());
        const QString folder = shared.use()->path();
        const auto before = recordFiles(folder, kGame);
        QVERIFY(readOnly ? fs.makeReadOnly() : fs.fill());

        TestPrompt prompt;
        prompt.textAnswers = {QStringLiteral("not kept")};
        QVERIFY(!commands::NameState(prompt, shared, kGame, 1));
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY2(prompt.messages.front().startsWith(QStringLiteral("The name could not be kept:")),
                 qPrintable(prompt.messages.front()));
        QCOMPARE(shared.use()->nameOf(kState), QStringLiteral("kept"));
        QCOMPARE(recordFiles(folder, kGame), before);
        QDirIterator all(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext())
            QVERIFY2(!all.next().contains(QStringLiteral(".incoming-")),
                     qPrintable(all.filePath()));
    }

    // Typing finds a game by its ID first, then by a word of its title, and
    // last by a word of a name given to one of its states.
    void typingFindsAGameByAStateName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("a word of a name") << QStringLiteral("bos") << QStringLiteral("SLES_000.02");
        QTest::newRow("a later word of it")
            << QStringLiteral("last") << QStringLiteral("SLES_000.02");
        QTest::newRow("a title before a name")
            << QStringLiteral("gold") << QStringLiteral("SLES_000.03");
        QTest::newRow("an ID before either")
            << QStringLiteral("SLES_000.01") << QStringLiteral("SLES_000.01");
        QTest::newRow("no word's middle") << QStringLiteral("oss") << QString();
    }
    void typingFindsAGameByAStateName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        ui::GameListModel model;
        model.setIds({QStringLiteral("SLES_000.01"), QStringLiteral("SLES_000.02"),
                      QStringLiteral("SLES_000.03")});
        sstates::Titles titles;
        titles.add({QStringLiteral("SLES_000.03"), QStringLiteral("Gold Rush")});
        model.setTitles(titles);
        model.setStateNames({{QStringLiteral("SLES_000.01"), {QStringLiteral("gold room")}},
                             {QStringLiteral("SLES_000.02"),
                              {QStringLiteral("start"), QStringLiteral("the last boss")}}});
        ui::GameList list;
        list.setModel(&model);
        list.setCurrentIndex(model.index(0));
        list.keyboardSearch(typed);
        QCOMPARE(list.currentIndex().data().toString(),
                 found.isEmpty() ? QStringLiteral("SLES_000.01") : found);
    }
};

QTEST_MAIN(TestNames)
#include "test_names.moc"
