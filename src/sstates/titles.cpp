#include "sstates/titles.h"

#include "platform/listing.h"
#include "sstates/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace sstates {

namespace {

// Windows-1252 where it differs from Latin-1; the five bytes it leaves
// undefined become the replacement character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

[[nodiscard]] bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

[[nodiscard]] bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether text has the pattern's form: 'A' an ASCII letter, '9' a digit,
// anything else itself.
[[nodiscard]] bool hasForm(QStringView text, QStringView pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar p = pattern[i];
        const bool ok = p == u'A'   ? isAsciiLetter(text[i])
                        : p == u'9' ? isAsciiDigit(text[i])
                                    : text[i] == p;
        if (!ok)
            return false;
    }
    return true;
}

// The title as the list shows it: no blanks round it, at most
// kMaxTitleChars characters.
[[nodiscard]] QString shownTitle(QStringView title)
{
    const QStringView trimmed = title.trimmed();
    return trimmed.left(leadingUnits(trimmed, kMaxTitleChars)).trimmed().toString();
}

// The start of a line that is kept: at most kMaxTitleLineBytes, less the
// part of a UTF-8 character the bound falls in. Cut inside one, the line
// would be no UTF-8, and its title read as Windows-1252.
[[nodiscard]] QByteArrayView keptOf(QByteArrayView line)
{
    if (line.size() <= kMaxTitleLineBytes)
        return line;
    const QByteArrayView start = line.first(kMaxTitleLineBytes);
    const auto continues = [](char c) { return (uchar(c) & 0xC0) == 0x80; };
    if (!continues(line[kMaxTitleLineBytes]))
        return start;
    // A character's first byte is followed by at most three.
    for (qsizetype i = start.size() - 1; i >= start.size() - 3; --i) {
        if (!continues(start[i]))
            return uchar(start[i]) >= 0xC0 ? start.first(i) : start;
    }
    return start;
}

} // namespace

std::optional<QString> gameIdOfSerial(QStringView serial)
{
    if (!hasForm(serial, u"AAAA-99999"))
        return std::nullopt;
    const QString s = serial.toString().toUpper();
    return s.left(4) + u'_' + s.mid(5, 3) + u'.' + s.mid(8, 2);
}

QString decodeTitleLine(QByteArrayView line)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(line);
    if (!utf8.hasError())
        return text;
    text.resize(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = static_cast<uchar>(line[i]);
        text[i] = b >= 0x80 && b < 0xA0 ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

std::optional<TitleEntry> parseGameListLine(QByteArrayView line)
{
    const QString text = decodeTitleLine(line);
    const QList<QStringView> fields = QStringView(text).split(u';');
    if (fields.size() < 3)
        return std::nullopt;
    const QString title = shownTitle(fields[0]);
    const std::optional<QString> id = gameIdOfSerial(fields[2].trimmed());
    if (title.isEmpty() || !id)
        return std::nullopt;
    return TitleEntry{*id, title};
}

std::optional<TitleEntry> parseTitleTableLine(QByteArrayView line)
{
    if (line.startsWith('#'))
        return std::nullopt;
    const QString text = decodeTitleLine(line);
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0)
        return std::nullopt;
    const QStringView id = QStringView(text).left(tab);
    const QString title = shownTitle(QStringView(text).mid(tab + 1));
    if (!hasForm(id, u"AAAA_999.99") || title.isEmpty())
        return std::nullopt;
    return TitleEntry{id.toString().toUpper(), title};
}

QString Titles::title(const QString& gameId) const
{
    return m_titles.value(gameId.toUpper());
}

QString Titles::named(const QString& gameId) const
{
    return named(gameId, gameId);
}

QString Titles::named(const QString& gameId, const QString& fileName) const
{
    const QString t = title(gameId);
    return t.isEmpty() ? fileName : QStringLiteral("%1 (%2)").arg(fileName, t);
}

void Titles::add(const TitleEntry& entry)
{
    const QString key = entry.id.toUpper();
    if (!m_titles.contains(key))
        m_titles.insert(key, entry.title);
}

bool titleWordStartsWith(QStringView title, QStringView typed)
{
    if (typed.isEmpty())
        return false;
    const auto inWord = [](QChar c) { return c.isLetterOrNumber(); };
    for (qsizetype i = 0; i + typed.size() <= title.size(); ++i) {
        const bool begins =
            inWord(title[i]) && (i == 0 || (!inWord(title[i - 1]) && title[i - 1] != u'\'' &&
                                            title[i - 1] != u'\u2019'));
        if (begins && title.mid(i).startsWith(typed, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString gameListPath(const QString& stateDir)
{
    return QDir(QFileInfo(stateDir).path()).filePath(QStringLiteral("info/gamelistv3"));
}

QStringList titleTablePaths(const QString& programDir)
{
    // As the install lays them out (CMakeLists.txt, cmake/LinuxPackage.cmake).
    const QDir dir(programDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("Vorlin licences/psx-titles.tsv"))),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/vorlin/psx-titles.tsv")))};
}

void readTitleFile(const QString& path, TitleLineParser parse, Titles& titles)
{
    QFile file;
    if (!platform::openOrdinaryFile(file, path))
        return;
    const auto take = [&](QByteArrayView line) {
        line = keptOf(line);
        if (line.endsWith('\r'))
            line.chop(1);
        if (const std::optional<TitleEntry> entry = parse(line))
            titles.add(*entry);
    };
    // Read a piece at a time, its lines taken where they lie. A line that
    // runs on past a piece is carried over, as much of it as keptOf() looks
    // at; the rest of a longer one is passed over, never held.
    constexpr qint64 kPieceBytes = 64 * 1024;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    QByteArray carried;
    bool carrying = false;
    qint64 left = kMaxTitleFileBytes;
    while (left > 0) {
        const qint64 n = file.read(piece.data(), std::min(kPieceBytes, left));
        if (n <= 0)
            break;
        left -= n;
        const char* const begin = piece.constData();
        for (const char* at = begin; at < begin + n;) {
            const auto* lineBreak = static_cast<const char*>(std::memchr(at, '\n', begin + n - at));
            const char* const end = lineBreak ? lineBreak : begin + n;
            const QByteArrayView part(at, end - at);
            at = end + 1;
            if (!carrying && lineBreak) {
                take(part);
                continue;
            }
            const qsizetype room = std::max<qsizetype>(0, kMaxTitleLineBytes + 1 - carried.size());
            carried.append(part.first(std::min(room, part.size())));
            carrying = !lineBreak;
            if (lineBreak) {
                take(carried);
                carried.clear();
            }
        }
    }
    // A line the limit cuts off, or a reading that fails, is no line; one
    // the file ends without a line break is.
    if (carrying && file.atEnd())
        take(carried);
}

Titles loadTitles(const QString& stateDir, const QString& programDir)
{
    Titles titles;
    readTitleFile(gameListPath(stateDir), parseGameListLine, titles);
    const QStringList tables = titleTablePaths(programDir);
    for (const QString& table : tables) {
        if (QFileInfo(table).isFile()) {
            readTitleFile(table, parseTitleTableLine, titles);
            break;
        }
    }
    return titles;
}

} // namespace sstates
