/*
 * Turns one NAME=kind:value text into a typed value and later binds it to a TOraQuery. parse
 * splits the text and checks the value against its kind, and bindTo hands the stored value to the
 * query's setter for that kind.
 */
#include "typedparameter.h"

#include "toraquery.h"

#include <QDate>
#include <QDateTime>

bool TypedParameter::parse(const QString &text, TypedParameter *parameter, QString *error)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // The colon is looked for only after the equals sign, so a datetime's own colons stay in the
    // value: "AT=datetime:T10:00" gives kind "datetime" and value "T10:00".
    const qsizetype colon = text.indexOf(QLatin1Char(':'), equals + 1);
    QString name = text.left(equals).trimmed();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    // With no '=' at all, equals is -1, which this test also catches, as it does an empty name
    // before '='.
    if (equals <= 0 || colon < 0 || name.isEmpty()) {
        *error = QStringLiteral("Параметр \"%1\": ожидается ИМЯ=вид:значение").arg(text);
        return false;
    }
    // The kind is compared exactly, neither trimmed nor case-folded, so "N= int:5" fails as the
    // unknown kind " int".
    const QString kind = text.mid(equals + 1, colon - equals - 1);
    const QString value = text.mid(colon + 1);
    parameter->name = name;
    bool ok = true;
    if (kind == QLatin1String("int")) {
        parameter->kind = Kind::Integer;
        // Only integers are trimmed: "N=int: 42 " gives 42, while a string keeps its spaces and a
        // padded date fails.
        parameter->value = value.trimmed().toLongLong(&ok);
    } else if (kind == QLatin1String("str")) {
        parameter->kind = Kind::String;
        parameter->value = value;
    } else if (kind == QLatin1String("date")) {
        parameter->kind = Kind::Date;
        const QDate date = QDate::fromString(value, Qt::ISODate);
        ok = date.isValid();
        parameter->value = date;
    } else if (kind == QLatin1String("datetime")) {
        parameter->kind = Kind::DateTime;
        const QDateTime dateTime = QDateTime::fromString(value, Qt::ISODate);
        ok = dateTime.isValid();
        parameter->value = dateTime;
    } else {
        *error = QStringLiteral("Параметр \"%1\": неизвестный вид \"%2\" (int, str, date, "
                                "datetime)")
                     .arg(text, kind);
        return false;
    }
    // On this failure, and on an unknown kind, name and kind are already written into parameter.
    if (!ok) {
        *error =
            QStringLiteral("Параметр \"%1\": \"%2\" не значение вида %3").arg(text, value, kind);
        return false;
    }
    return true;
}

void TypedParameter::bindTo(TOraQuery &query) const
{
    switch (kind) {
    case Kind::Integer:
        query.setParamAsInteger(name, value.toLongLong());
        break;
    case Kind::String:
        query.setParamAsString(name, value.toString());
        break;
    case Kind::Date:
        query.setParamAsDate(name, value.toDate());
        break;
    case Kind::DateTime:
        query.setParamAsDateTime(name, value.toDateTime());
        break;
    }
}
