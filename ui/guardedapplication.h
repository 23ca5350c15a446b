#pragma once

#include <QApplication>

class UserInterface;

// The program's application object. Qt lets no exception pass through its
// event loop: whatever a slot or an event handler throws and nobody caught
// ends here, is shown in the standard error box with its own text (the
// server's, for a database failure), and the program goes on with its
// windows as they were.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);

    // The seam the error box is shown through; until one is set a failure
    // is written to the standard error stream only.
    void setUserInterface(UserInterface *ui) { m_ui = ui; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void report(const QString &text);

    UserInterface *m_ui = nullptr;
    bool m_reporting = false;
};
