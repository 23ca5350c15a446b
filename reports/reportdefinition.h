#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What a report is filtered by, as SQL fragments ready for the templates.
// The window and the command line fill it from their own controls.
struct ReportCriteria
{
    QString terrsIn = QStringLiteral("9999");     // "9999, 12, 40"
    QString typesIn = QStringLiteral("0");        // "1,3,0"
    QString modelsIn = QStringLiteral("'z_*!*'"); // "'z_*!*', 'A', 'B'"
    QString accUtiledIn = QStringLiteral("0");    // "1" counts written-off devices too
    // Every model the models list would offer for these departments and
    // types, without listing them (modelsIn is not used): each row's own
    // model passes unless it is empty, or an automatic configuration's and
    // automaticModels is false, as the list leaves those out. A register of
    // 25 000 configurations would otherwise read them all and send them back.
    bool everyModel = false;
    bool automaticModels = false;
    QDate dateBegin;
    QDate dateEnd;
    // Which device types report 3 gives a column of its own.
    bool systemUnits = false;
    bool monitors = false;
    bool printers = false;
    bool upsUnits = false;

    // The fragments from lists of values. The fillers keep each IN (...)
    // non-empty; model names have their quotes doubled, so that a name
    // such as O'NEIL stays one literal.
    static QString departmentList(const QList<qint64> &ids);
    static QString typeList(bool systemUnits, bool monitors, bool printers, bool upsUnits);
    static QString modelList(const QStringList &models);
    static QString quoted(const QString &text);
};

// One report's layout: one column per item of the alignment list, the
// running number first, then the query's fields.
struct ReportLayout
{
    QString title;
    QStringList headers;
    QList<int> widths;       // in the spreadsheet's character units
    QList<QChar> alignments; // 'l', 'c' or 'r'
    int orientation = 1;     // 1 portrait, 2 landscape

    int columnCount() const { return int(alignments.size()); }
};

// A report's statements as they run: the query, and the totals that wrap
// it (empty for report 4). Both in the Oracle dialect.
struct ReportStatements
{
    QString query;
    QString totals;
};

// The four reports: their query and totals templates, titles and column
// layouts, and the filling of a template with the criteria.
class ReportDefinition
{
public:
    enum Number { None = 0, ArmCount = 1, DevicesByModel = 2, DevicesByType = 3, Equipment = 4 };
    static constexpr int reportCount = 4;
    // Column letters of the sheet: a report has at most this many columns.
    static constexpr int maxColumns = 14;

    // Report number 1 to 4; any other number gives a definition that is
    // not valid.
    explicit ReportDefinition(int number);

    bool isValid() const { return !m_queryTemplate.isEmpty(); }
    int number() const { return m_number; }

    // The names the report list shows, in report order.
    static QStringList listItems();

    // The column layout; report 3's columns follow the ticked device types.
    // Empty alignments for a number without a report.
    ReportLayout layout(const ReportCriteria &criteria) const;
    // The finished statements; report 3 drops the counts of unticked types.
    ReportStatements statements(const ReportCriteria &criteria) const;

    // "A".."N" for columns 1 to 14.
    static QString columnLetter(int column);
    // The date as the templates compare it: 'dd.mm.yyyy', whatever the locale.
    static QString dateLiteral(const QDate &date);

private:
    // What fills #MODELS#.
    QString modelsFilling(const ReportCriteria &criteria) const;

    int m_number;
    QString m_queryTemplate;
    QString m_totalsTemplate;
    // The model the report's IN (#MODELS#) tests, for every model.
    QString m_modelColumn;
};
