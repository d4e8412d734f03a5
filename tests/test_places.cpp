// Where the window finds the emulator's files: its state directory and the
// emulator in the program directory, or on Linux in ~/.epsxe, where the
// emulator's Linux build keeps them. The home directory is the test's own
// (ctest's).

#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/standin.h"
#include "support/testprompt.h"
#include "support/thumbnails.h"
#include "support/window.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"
#include "ui/form1.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

namespace {

const QString kId = QStringLiteral("SLUS_004.34");

QString epsxeHome()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".epsxe"));
}

bool writeTo(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("~/.epsxe is where the emulator's Linux build keeps its data");
#endif
        // Never the home of whoever runs the tests: ctest gives each test
        // one of its own below the build directory.
        if (!QDir::homePath().startsWith(QStringLiteral(QT_TESTCASE_BUILDDIR)))
            QSKIP(
                "makes ~/.epsxe in its home: run it with ctest, which gives it a home of its own");
    }

    void cleanup()
    {
        const QDir home(QDir::homePath());
        for (const QString& made : {QStringLiteral(".epsxe"), QStringLiteral("sstates")}) {
            QFile::remove(home.filePath(made));
            QVERIFY(QDir(home.filePath(made)).removeRecursively());
        }
        QCOMPARE(QApplication::topLevelWidgets().count(), 0);
    }

    // Listing, slot view, export, delete and launch all work on the state
    // directory found, and the emulator starts where it was found.
    void everyCommandUsesThePlacesFound_data()
    {
        QTest::addColumn<bool>("statesAtHome");
        QTest::addColumn<bool>("emulatorAtHome");

        QTest::newRow("all beside the program") << false << false;
        QTest::newRow("Linux: all in ~/.epsxe") << true << true;
        QTest::newRow("states in ~/.epsxe, emulator beside the program") << true << false;
    }

    void everyCommandUsesThePlacesFound()
    {
        QFETCH(bool, statesAtHome);
        QFETCH(bool, emulatorAtHome);
        fixture::ProgramDir program(!statesAtHome);
        const QString states = statesAtHome ? sstates::stateDirectory(epsxeHome())
                                            : sstates::stateDirectory(program.path());
        QVERIFY(QDir().mkpath(states));
        for (int k = 1; k <= 2; ++k) {
            QVERIFY(writeTo(sstates::statePath(states, sstates::stateFileName(kId, k)), "state"));
            QVERIFY(writeTo(sstates::statePath(states, sstates::thumbnailFileName(kId, k)),
                            thumbnail::patternThumbnail(k)));
        }
        const QString emulatorDir = emulatorAtHome ? epsxeHome() : program.path();
        StandIn standIn;
        QVERIFY(standIn.install(emulatorDir, QStringLiteral("epsxe_x64"), true));
        const auto otherPlace = fixture::checksums(statesAtHome ? program.path() : epsxeHome());

        TestPrompt platform;
        ui::Form1 form(program.path(), platform, QUrl());
        QVERIFY(form.Load());
        QCOMPARE(window::listed(form), QStringList{kId});
        QVERIFY(window::selectGame(form, kId));
        QCOMPARE(form.slotImage(1), *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(1)));

        QVERIFY(window::trigger(form, QStringLiteral("cmdExport")));
        QVERIFY(QFileInfo(sstates::statePath(states, sstates::exportFileName(kId, 1))).isFile());

        QVERIFY(window::trigger(form, QStringLiteral("ds2")));
        QVERIFY(!QFile::exists(sstates::statePath(states, sstates::stateFileName(kId, 2))));
        QVERIFY(!QFile::exists(sstates::statePath(states, sstates::thumbnailFileName(kId, 2))));

        QVERIFY(window::trigger(form, QStringLiteral("optslot1")));
        QCOMPARE(
            QFile(sstates::statePath(states, sstates::stateFileName(sstates::kLaunchId, 1))).size(),
            5);
        QTRY_VERIFY(QFile::exists(standIn.log()));
        QCOMPARE(standIn.record().value(0), QDir(emulatorDir).canonicalPath());
        QCOMPARE(standIn.record().value(1), QDir(emulatorDir).filePath("epsxe_x64"));

        QVERIFY(platform.messages.contains(text::kPressF3));
        QCOMPARE(fixture::checksums(statesAtHome ? program.path() : epsxeHome()), otherPlace);
        form.close();
    }

    void theProgramDirectoryComesFirst()
    {
        fixture::ProgramDir program;
        QVERIFY(program.write(sstates::stateFileName(kId, 1)));
        const QString home = sstates::stateDirectory(epsxeHome());
        QVERIFY(QDir().mkpath(home));
        QVERIFY(writeTo(sstates::statePath(home, QStringLiteral("SCES_000.01.000")), "x"));
        TestPrompt platform;
        ui::Form1 form(program.path(), platform, QUrl());
        QVERIFY(form.Load());
        QCOMPARE(window::listed(form), QStringList{kId});
        form.close();
    }

    // A state directory beside the program that cannot be read still comes
    // first, but the empty list it gives is explained. Root reads any
    // directory: the test lowers its own override while the listing is read.
    void anUnreadableStateDirectoryIsSaid()
    {
        fixture::ProgramDir program;
        QVERIFY(program.write(sstates::stateFileName(kId, 1)));
        const QString home = sstates::stateDirectory(epsxeHome());
        QVERIFY(QDir().mkpath(home));
        QVERIFY(writeTo(sstates::statePath(home, QStringLiteral("SCES_000.01.000")), "x"));
        QVERIFY(QFile::setPermissions(program.stateDir(), {}));
        const auto readable = qScopeGuard([&] {
            QFile::setPermissions(program.stateDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        TestPrompt platform;
        std::unique_ptr<ui::Form1> form;
        {
            const thumbs::ReadByPermissions asAnyone;
            if (QDir(program.stateDir())
                    .entryList(QDir::Files)
                    .contains(sstates::stateFileName(kId, 1)))
                QSKIP("this system lets the test read any directory");
            // The listing runs on a thread of the pool, which takes the
            // override of the thread that starts it: one started now.
            QThreadPool::globalInstance()->waitForDone();
            form = std::make_unique<ui::Form1>(program.path(), platform, QUrl());
            QVERIFY(form->Load());
        }
        QCOMPARE(window::listed(*form), QStringList());
        QCOMPARE(platform.messages,
                 QStringList{QStringLiteral("The state directory cannot be read, so no game is "
                                            "listed:\r\n") +
                             program.stateDir() + QStringLiteral(": Permission denied")});
        form->close();
    }

    // The message only when neither place has a state directory.
    void missingInBothPlacesShowsOnlyTheMessage_data()
    {
        QTest::addColumn<QString>("atHome"); // made in the home directory

        QTest::newRow("nothing at home") << QString();
        QTest::newRow("~/.epsxe without sstates") << ".epsxe/";
        QTest::newRow("~/.epsxe/sstates a file") << ".epsxe/sstates";
        QTest::newRow("sstates directly in home") << "sstates/";
    }

    void missingInBothPlacesShowsOnlyTheMessage()
    {
        QFETCH(QString, atHome);
        const QDir home(QDir::homePath());
        if (atHome.endsWith(QLatin1Char('/'))) {
            QVERIFY(home.mkpath(atHome));
        } else if (!atHome.isEmpty()) {
            QVERIFY(home.mkpath(QFileInfo(atHome).path()));
            QVERIFY(writeTo(home.filePath(atHome), "x"));
        }
        fixture::ProgramDir program(false);
        TestPrompt platform;
        ui::Form1 form(program.path(), platform, QUrl());
        QVERIFY(!form.start());
        QCOMPARE(platform.messages,
                 QStringList{text::missingStateDir(
                     {program.stateDir(), sstates::stateDirectory(epsxeHome())})});
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestPlaces)
#include "test_places.moc"
