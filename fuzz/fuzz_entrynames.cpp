// A pack entry's path, the whole input as its bytes: what the import would
// write from it is one plain name in the state directory, of the emulator's
// form, that the game list shows and that Windows opens as a file.

#include "check.h"
#include "import/entryname.h"
#include "sstates/names.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdint>

namespace {

const QString kStateDir = QStringLiteral("/emu/program/sstates");

bool isDevice(const QString& name)
{
    QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const QStringList devices = [] {
        QStringList d{"CON", "PRN", "AUX", "NUL"};
        for (const char* port : {"COM", "LPT"}) {
            for (const QString& n : QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                QStringLiteral("\u00b9"), QStringLiteral("\u00b2"),
                                                QStringLiteral("\u00b3")})
                d.append(QLatin1String(port) + n);
        }
        return d;
    }();
    return devices.contains(stem);
}

bool isFormatOrControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x061c || u == 0x200e || u == 0x200f ||
           (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

void checkTaken(const QByteArray& bytes, const import::EntryName& e)
{
    const QString& name = e.fileName;
    // The last part of the path as it was given: folders are flattened.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString path = decode(bytes);
    FUZZ_CHECK(!decode.hasError());
    FUZZ_CHECK(path.endsWith(name) &&
               (path.size() == name.size() || path.at(path.size() - name.size() - 1) == u'/'));

    FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."));
    for (QChar c : name) {
        FUZZ_CHECK(c != u'/' && c != u'\\' && c != u':' && c != u'\0');
        FUZZ_CHECK(!isFormatOrControl(c));
    }
    FUZZ_CHECK(!name.startsWith(QLatin1Char('.')));
    FUZZ_CHECK(!isDevice(name));

    // The emulator's form: an ID of eleven characters, the slot, a picture.
    FUZZ_CHECK(e.slot >= 1 && e.slot <= sstates::kSlotCount);
    FUZZ_CHECK(e.gameId.toUcs4().size() == sstates::kGameIdLength);
    const QString expected = e.picture ? sstates::thumbnailFileName(e.gameId, e.slot)
                                       : sstates::stateFileName(e.gameId, e.slot);
    FUZZ_CHECK(name == expected);
    FUZZ_CHECK(sstates::gameIdOf(name) == e.gameId);

    // Written directly in the state directory, under its own name.
    const QString target = sstates::statePath(kStateDir, name);
    FUZZ_CHECK(QFileInfo(target).fileName() == name);
    FUZZ_CHECK(QDir::cleanPath(QFileInfo(target).path()) == kStateDir);

    // The same file dropped loose is judged the same.
    const import::EntryName loose = import::classifyFileName(name);
    FUZZ_CHECK(loose.taken && loose.fileName == name && loose.gameId == e.gameId &&
               loose.slot == e.slot && loose.picture == e.picture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const import::EntryName e = import::classifyEntryName(bytes);
    if (e.taken)
        checkTaken(bytes, e);
    else
        FUZZ_CHECK(e.fileName.isEmpty());

    // A loose file's name: never a path, and taken only in the same form.
    const QString name = QString::fromUtf8(bytes);
    const import::EntryName loose = import::classifyFileName(name);
    if (loose.taken && !name.contains(QLatin1Char('/')))
        checkTaken(name.toUtf8(), loose);
    return 0;
}
