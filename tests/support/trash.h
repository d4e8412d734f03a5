#pragma once
// The system's trash of a test: HOME and XDG_DATA_HOME point at a temporary
// directory for the test's whole run, so that nothing a command moves to the
// trash lands in a real home. Create one in initTestCase(), before anything
// is trashed. The temporary directory lies on the same file system as the
// tests' other temporary directories, so their files go to this trash and
// never to a .Trash-UID at the top of that file system.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

class TrashHome {
  public:
    TrashHome()
        : m_oldHome(qgetenv("HOME"))
        , m_oldData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("share"))));
    }
    ~TrashHome()
    {
        qputenv("HOME", m_oldHome);
        if (m_oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
    }
    TrashHome(const TrashHome&) = delete;
    TrashHome& operator=(const TrashHome&) = delete;

    // Where the program's trash puts what it takes from the tests' temporary
    // directories; empty, and so a failure for the caller, when that is not
    // inside this home or not on the same file system as those directories.
    [[nodiscard]] QString trashDir() const
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!data.startsWith(m_home.path() + QLatin1Char('/')) ||
            QStorageInfo(m_home.path()) != QStorageInfo(QDir::tempPath()))
            return {};
        return data + QStringLiteral("/Trash");
    }

    // Name -> content of every file in the trash (a second file of the same
    // name gets " 1", " 2"... after it).
    [[nodiscard]] QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> found;
        const QString dir = trashDir() + QStringLiteral("/files");
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            QFile f(it.next());
            found.insert(it.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return found;
    }

    // Empties the trash between test rows.
    void empty() const
    {
        if (!trashDir().isEmpty())
            QDir(trashDir()).removeRecursively();
    }

  private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldData;
};

// A look into the trash the import moves earlier files to.
namespace fixture {

// Name -> content of every file in a trash below dir.
inline QMap<QString, QByteArray> trashedFiles(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/files/")))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

} // namespace fixture
