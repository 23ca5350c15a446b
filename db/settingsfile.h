#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A strict reader of the program's ini-format configuration file. Every line
// must be a comment, a [Section] header or a Key=Value pair of a section and
// key the program knows; anything else stops the reading with a message
// naming the file and the line, so that a misspelt name can never pass
// unnoticed and leave the program on its defaults.
//
// Values follow the ini conventions of QSettings: a value in double quotes
// keeps ';' and '#' and may use \" and \\; an unquoted value ends at ';' or '#'.
class SettingsFile
{
public:
    // known: section name -> the keys allowed in it. Names are matched
    // without regard to case, as people type them.
    explicit SettingsFile(const QHash<QString, QStringList> &known);

    // False with error() set when the file cannot be read or holds anything
    // unknown or malformed.
    bool read(const QString &path);
    bool parse(const QString &path, const QByteArray &contents);

    QString error() const { return m_error; }
    // The value of Section/Key, with the canonical spelling of the known table.
    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key) const;
    // The line a value was read from (for messages about its content).
    int lineOf(const QString &section, const QString &key) const;

private:
    bool fail(const QString &path, int line, const QString &problem);
    bool parseValue(const QString &raw, QString *value, QString *problem) const;

    QHash<QString, QStringList> m_known;
    QHash<QString, QString> m_values; // "Section/Key" -> value
    QHash<QString, int> m_lines;
    QString m_error;
};
