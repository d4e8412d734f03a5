#pragma once
// Messages a command showed, checked against expected texts that may hold
// %DIR% for the program directory and * for the system's own words, which
// differ between systems.

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace fixture {

inline bool matches(const QString& actual, QString pattern, const QString& programDir)
{
    pattern.replace(QStringLiteral("%DIR%"), QDir::toNativeSeparators(programDir));
    QString re = QRegularExpression::escape(pattern);
    re.replace(QStringLiteral("\\*"), QStringLiteral("[^\r\n]+"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(actual).hasMatch();
}

inline bool allMatch(const QStringList& actual, const QStringList& patterns,
                     const QString& programDir)
{
    if (actual.size() != patterns.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (!matches(actual[i], patterns[i], programDir))
            return false;
    }
    return true;
}

// The texts one to a line, with their line breaks visible, for a failure.
inline QString shown(const QStringList& texts)
{
    QString joined = texts.join(QStringLiteral("\n  | "));
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    return QStringLiteral("\n  | ") + joined;
}

} // namespace fixture
