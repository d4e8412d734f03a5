#include "store/catalogue.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "store/names.h"

#include <QAnyStringView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace store {

namespace {

// A directory's file names, held for one sort. Plain ASCII names, which is
// all the emulator writes, stay bytes in one block; any other name is decoded
// once. Both kinds compare unit by unit as QString compares, so the order is
// the plain one: ascending with letter case ignored, exact order breaking
// ties.
class NameTable {
  public:
    void addBytes(const char* name, size_t size)
    {
        const auto* bytes = reinterpret_cast<const uchar*>(name);
        if (std::any_of(bytes, bytes + size, [](uchar c) { return c >= 0x80; })) {
            if (const auto text = decodeFileName(QByteArray(name, qsizetype(size))))
                addText(*text);
            return;
        }
        Entry e;
        e.offset = quint32(m_bytes.size());
        e.size = qint32(size);
        m_bytes.append(name, size);
        uchar head[16] = {};
        for (size_t i = 0; i < size && i < sizeof head; ++i)
            head[i] = fold(bytes[i]);
        e.key[0] = qFromBigEndian<quint64>(head);
        e.key[1] = qFromBigEndian<quint64>(head + 8);
        m_entries.push_back(e);
    }

    void addText(const QString& name)
    {
        if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
            const QByteArray bytes = name.toLatin1();
            addBytes(bytes.constData(), size_t(bytes.size()));
            return;
        }
        Entry e;
        e.offset = quint32(m_texts.size());
        e.size = kDecoded;
        m_texts.push_back({name, name.toCaseFolded()});
        m_entries.push_back(e);
    }

    void sortIgnoringCase()
    {
        std::sort(m_entries.begin(), m_entries.end(),
                  [this](const Entry& a, const Entry& b) { return less(a, b); });
    }

    [[nodiscard]] QStringList names() const
    {
        QStringList names;
        names.reserve(qsizetype(m_entries.size()));
        for (const Entry& e : m_entries)
            names.append(e.size == kDecoded
                             ? m_texts[e.offset].name
                             : QString::fromLatin1(m_bytes.data() + e.offset, e.size));
        return names;
    }

    // distinctGameIds() of names(), making a text only of each ID kept.
    [[nodiscard]] QStringList distinctGameIds() const
    {
        QStringList ids;
        QAnyStringView lastAdded;
        for (const Entry& e : m_entries) {
            const QAnyStringView id = gameId(e);
            if (id != lastAdded) {
                ids.append(id.toString());
                lastAdded = id;
            }
        }
        return ids;
    }

  private:
    struct Entry {
        // An ASCII name's first 16 bytes with letter case folded, big-endian
        // and padded with zeros: between two such names most comparisons end
        // here.
        quint64 key[2] = {};
        // An ASCII name's place and length in m_bytes; for a decoded name
        // its index in m_texts and no length. Small entries sort faster.
        quint32 offset = 0;
        qint32 size = 0;
    };
    static constexpr qint32 kDecoded = -1;
    struct Text {
        QString name;
        QString folded;
    };

    [[nodiscard]] static uchar fold(uchar c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

    [[nodiscard]] qsizetype length(const Entry& e, bool folded) const
    {
        if (e.size != kDecoded)
            return e.size;
        const Text& t = m_texts[e.offset];
        return folded ? t.folded.size() : t.name.size();
    }

    [[nodiscard]] char16_t unit(const Entry& e, qsizetype i, bool folded) const
    {
        if (e.size != kDecoded) {
            const auto c = uchar(m_bytes[e.offset + size_t(i)]);
            return folded ? fold(c) : c;
        }
        const Text& t = m_texts[e.offset];
        return (folded ? t.folded : t.name)[i].unicode();
    }

    [[nodiscard]] int compare(const Entry& a, const Entry& b, bool folded) const
    {
        const qsizetype sa = length(a, folded);
        const qsizetype sb = length(b, folded);
        for (qsizetype i = 0, n = std::min(sa, sb); i < n; ++i) {
            const int c = int(unit(a, i, folded)) - int(unit(b, i, folded));
            if (c != 0)
                return c;
        }
        return sa < sb ? -1 : sa > sb ? 1 : 0;
    }

    [[nodiscard]] bool less(const Entry& a, const Entry& b) const
    {
        if (a.size != kDecoded && b.size != kDecoded) {
            if (a.key[0] != b.key[0])
                return a.key[0] < b.key[0];
            if (a.key[1] != b.key[1])
                return a.key[1] < b.key[1];
        }
        const int c = compare(a, b, true);
        return c != 0 ? c < 0 : compare(a, b, false) < 0;
    }

    // As gameIdOf(): the first 11 characters; an ASCII name's bytes are its
    // characters.
    [[nodiscard]] QAnyStringView gameId(const Entry& e) const
    {
        if (e.size == kDecoded) {
            const QStringView name(m_texts[e.offset].name);
            return name.left(gameIdUnits(name));
        }
        return QLatin1StringView(m_bytes.data() + e.offset, std::min(e.size, kGameIdLength));
    }

    std::string m_bytes;
    std::vector<Text> m_texts;
    std::vector<Entry> m_entries;
};

#ifdef Q_OS_UNIX
// readdir gives each entry's type, so only links and file systems that do not
// report types cost a stat; a large state directory is read in one pass.
void readNames(const QString& dir, NameTable& table)
{
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return;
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
            table.addBytes(e->d_name, std::strlen(e->d_name));
    }
    ::closedir(d);
}
#else
void readNames(const QString& dir, NameTable& table)
{
    const QDir d(dir);
    const QStringList names = d.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        if (!platform::isHiddenOrSystem(d.filePath(name)))
            table.addText(name);
    }
}
#endif

// Reads and sorts the directory's names; false when it does not exist.
bool readSorted(const QString& dir, NameTable& table)
{
    if (!QFileInfo(dir).isDir())
        return false;
    // An unreadable directory is not reported: the list simply stays empty.
    readNames(dir, table);
    table.sortIgnoringCase();
    return true;
}

} // namespace

Listing listStateFiles(const QString& dir)
{
    Listing listing;
    NameTable table;
    if (!readSorted(dir, table))
        listing.failure = platform::failure::kPathNotFound;
    listing.names = table.names();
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

Catalogue readCatalogue(const QString& dir)
{
    Catalogue catalogue;
    NameTable table;
    if (!readSorted(dir, table))
        catalogue.failure = platform::failure::kPathNotFound;
    catalogue.gameIds = table.distinctGameIds();
    return catalogue;
}

} // namespace store
