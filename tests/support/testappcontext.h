#pragma once

#include "appcontext.h"
#include "inistorage.h"
#include "scripteduserinterface.h"
#include "torasession.h"

#include <QStringList>

// The main window's part, played by a test: a real session on a test
// register, scripted answers, and a record of the list refreshes asked for.
class TestAppContext : public AppContext
{
public:
    explicit TestAppContext(TOraSession &session, int userId = 1, bool admin = true,
                            const QString &scope = QStringLiteral(" >=0"))
        : m_session(session)
        , m_userId(userId)
        , m_admin(admin)
        , m_scope(scope)
    {
    }

    TOraSession &session() override { return m_session; }
    UserInterface &ui() override { return scripted; }
    qint64 currentUserId() const override { return m_userId; }
    bool isAdmin() const override { return m_admin; }
    QString scopeClause() const override { return m_scope; }
    void refreshArmList(const QString &command) override { refreshes << command; }
    IniStorage &iniStorage() override { return settings; }
    void showStatusText(const QString &text) override { statusTexts << text; }

    void setAdmin(bool admin) { m_admin = admin; }
    void setScope(const QString &scope) { m_scope = scope; }

    ScriptedUserInterface scripted;
    QStringList refreshes;
    // Points nowhere until a test names a file.
    IniStorage settings;
    QStringList statusTexts;

private:
    TOraSession &m_session;
    int m_userId;
    bool m_admin;
    QString m_scope;
};
