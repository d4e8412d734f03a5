// Every test process gets a home directory of its own, empty, before main:
// the program looks for the emulator's data in ~/.epsxe, and no test is to
// read or change the home of whoever runs the tests. A test that needs
// ~/.epsxe makes it in QDir::homePath().

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct OwnHome {
    QTemporaryDir home;
    OwnHome()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(home.path()).filePath(".local/share")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home.path()).filePath(".config")));
    }
};

const OwnHome ownHome;

} // namespace
