#include "store/catalogue.h"

#include "store/names.h"
#include "ui/platform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace store {

namespace {

#ifdef Q_OS_UNIX
// readdir gives each entry's type, so only links and file systems that do not
// report types cost a stat; a large state directory is read in one pass.
QStringList readNames(const QString& dir)
{
    QStringList names;
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return names;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        bool isFile = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFile = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile)
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    return names;
}
#else
QStringList readNames(const QString& dir)
{
    const QDir d(dir);
    return d.entryList(QDir::Files, QDir::Unsorted);
}
#endif

void sortIgnoringCase(QStringList& names)
{
    std::vector<QString> keys;
    keys.reserve(names.size());
    for (const QString& n : std::as_const(names))
        keys.push_back(n.toCaseFolded());
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (int i : order)
        sorted.append(names[i]);
    names.swap(sorted);
}

} // namespace

Listing listStateFiles(const QString& dir)
{
    Listing listing;
    if (!QFileInfo(dir).isDir()) {
        listing.failure = failure::kPathNotFound;
        return listing;
    }
    listing.names = readNames(dir);
    // An unreadable directory is not reported: the list simply stays empty.
    sortIgnoringCase(listing.names);
    return listing;
}

QStringList distinctGameIds(const QStringList& sortedNames)
{
    QStringList ids;
    QString lastAdded;
    for (const QString& name : sortedNames) {
        QString id = gameIdOf(name);
        if (id != lastAdded) {
            ids.append(id);
            lastAdded = std::move(id);
        }
    }
    return ids;
}

} // namespace store
