#pragma once

#include <QString>
#include <QVariant>

class TOraQuery;

// A statement parameter written as text, NAME=kind:value, the way the
// administration tool takes it on its command line and the conformance
// cases keep it: kind int, str, date (yyyy-mm-dd) or datetime
// (yyyy-mm-ddThh:mm:ss).
struct TypedParameter
{
    enum class Kind { Integer, String, Date, DateTime };

    QString name;
    Kind kind = Kind::String;
    QVariant value; // qint64, QString, QDate or QDateTime

    // Sets error, naming the text, and returns false when the text is no
    // such parameter.
    static bool parse(const QString &text, TypedParameter *parameter, QString *error);

    // Binds the value the way the program sets a parameter of that kind.
    void bindTo(TOraQuery &query) const;
};
