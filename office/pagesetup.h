#pragma once

#include <QString>

// How a sheet is printed. Margins are in points, as the automation gives them;
// the writer converts them for the file. setZoom(false) switches printing to
// "fit to pages" with the counts given by setFitToPagesWide/Tall.
class PageSetup
{
public:
    void setOrientation(int orientation); // Office::Portrait or Office::Landscape
    void setLeftMargin(double points) { m_leftMargin = points; }
    void setTopMargin(double points) { m_topMargin = points; }
    void setRightMargin(double points) { m_rightMargin = points; }
    void setBottomMargin(double points) { m_bottomMargin = points; }
    void setHeaderMargin(double points) { m_headerMargin = points; }
    void setFooterMargin(double points) { m_footerMargin = points; }
    void setCenterHorizontally(bool center) { m_centerHorizontally = center; }
    void setZoom(bool zoom) { m_zoom = zoom; }
    void setFitToPagesWide(int pages);
    void setFitToPagesTall(double pages);
    // "1:4": rows 1 to 4 repeated at the top of every printed page; "" for none.
    void setPrintTitleRows(const QString &rows);

    int orientation() const { return m_orientation; }
    double leftMargin() const { return m_leftMargin; }
    double topMargin() const { return m_topMargin; }
    double rightMargin() const { return m_rightMargin; }
    double bottomMargin() const { return m_bottomMargin; }
    double headerMargin() const { return m_headerMargin; }
    double footerMargin() const { return m_footerMargin; }
    bool centerHorizontally() const { return m_centerHorizontally; }
    bool zoom() const { return m_zoom; }
    int fitToPagesWide() const { return m_fitToPagesWide; }
    int fitToPagesTall() const { return m_fitToPagesTall; }
    // The repeated rows, 1-based; 0 and 0 when none.
    int firstTitleRow() const { return m_firstTitleRow; }
    int lastTitleRow() const { return m_lastTitleRow; }

private:
    int m_orientation = 1;
    // The spreadsheet program's defaults for a new sheet, in points.
    double m_leftMargin = 51.0;
    double m_topMargin = 54.0;
    double m_rightMargin = 51.0;
    double m_bottomMargin = 54.0;
    double m_headerMargin = 22.0;
    double m_footerMargin = 22.0;
    bool m_centerHorizontally = false;
    bool m_zoom = true;
    int m_fitToPagesWide = 1;
    int m_fitToPagesTall = 1;
    int m_firstTitleRow = 0;
    int m_lastTitleRow = 0;
};
