#pragma once
// Game titles for the IDs the list shows: from the emulator's own game list
// first, then from the title table shipped beside the program. Both are only
// ever read, and read defensively: a line that does not parse is skipped.

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace sstates {

struct TitleEntry {
    QString id;
    QString title;
    [[nodiscard]] bool operator==(const TitleEntry& o) const
    {
        return id == o.id && title == o.title;
    }
};

// The ID under which the emulator keeps a game's states, from the serial on
// its disc: "SCUS-94221" is "SCUS_942.21". Nothing for any other form.
[[nodiscard]] std::optional<QString> gameIdOfSerial(QStringView serial);

// Text of a line of either file: UTF-8 where the bytes are that, else the
// Windows code page the emulator writes in (Windows-1252).
[[nodiscard]] QString decodeTitleLine(QByteArrayView line);

// One line of the emulator's game list, `title;;SCUS-94221;publisher;...`.
[[nodiscard]] std::optional<TitleEntry> parseGameListLine(QByteArrayView line);
// One line of the shipped table, `SCUS_942.21<TAB>title`; `#` begins a
// comment line.
[[nodiscard]] std::optional<TitleEntry> parseTitleTableLine(QByteArrayView line);

// More than any real list or table holds by far (the table is half a
// megabyte); what lies beyond is not read, so a huge or endless file cannot
// fill the memory or keep the reading going.
inline constexpr qint64 kMaxTitleFileBytes = 16 * 1024 * 1024;
// The longest title kept, in characters, far beyond any real one (the
// table's longest has 135): a longer one is cut there, so that a tooltip or
// a search never lays out or goes through megabytes of it.
inline constexpr qsizetype kMaxTitleChars = 200;
// How much of a line is kept: room for the longest title kept in any
// encoding, with what comes before the serial. The rest of a longer line is
// passed over, never held; in the emulator's list a line whose serial lies
// that far in is no line of a game.
inline constexpr qsizetype kMaxTitleLineBytes = 4096;

class Titles {
  public:
    // The game's title, or the empty text when no source has one. IDs are
    // compared ignoring letter case: both sources spell them in capitals.
    [[nodiscard]] QString title(const QString& gameId) const;
    // The ID as a message names the game: with its title in parentheses
    // where one is known, "SCUS_941.63 (Final Fantasy VII (USA) (Disc 1))".
    [[nodiscard]] QString named(const QString& gameId) const;
    // One of the game's files as a message names it, the same way:
    // "SCUS_941.63.001 (Final Fantasy VII (USA) (Disc 1))".
    [[nodiscard]] QString named(const QString& gameId, const QString& fileName) const;
    [[nodiscard]] bool isEmpty() const { return m_titles.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return m_titles.size(); }
    // Keeps a title already there: the first source read wins.
    void add(const TitleEntry& entry);

  private:
    QHash<QString, QString> m_titles;
};

// Whether a word of the title begins with `typed`, ignoring letter case. A
// word begins at a letter or digit that follows none, nor an apostrophe
// ("Clancy's" is one word); `typed` may run on past the word's end.
[[nodiscard]] bool titleWordStartsWith(QStringView title, QStringView typed);

// The emulator's game list: info/gamelistv3 in the folder that holds the
// state directory.
[[nodiscard]] QString gameListPath(const QString& stateDir);
// Where the shipped table may lie, relative to the program's directory, in
// the order looked in: the licences folder beside the program (an install
// into the emulator's folder, the archives), then share/vorlin beside the
// program's bin (the Linux package).
[[nodiscard]] QStringList titleTablePaths(const QString& programDir);

// Reads one file's lines into titles, with the given parser, each as far as
// kMaxTitleLineBytes; a file that is missing, no ordinary file or unreadable
// adds nothing.
using TitleLineParser = std::optional<TitleEntry> (*)(QByteArrayView);
void readTitleFile(const QString& path, TitleLineParser parse, Titles& titles);

// Every title, the emulator's game list first, then the first table found.
[[nodiscard]] Titles loadTitles(const QString& stateDir, const QString& programDir);

} // namespace sstates
