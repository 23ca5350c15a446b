#pragma once

#include "toraquery.h"

#include <QString>
#include <QStringList>

class TOraSession;

// The named system-unit configurations of INVENT_SHIPS as the catalogue window
// keeps them: the name is the key, a save changes the row of that name or adds
// one, and every save and deletion is committed at once.
class ConfigurationCatalogue
{
public:
    enum class SaveResult { Saved, EmptyName, AutomaticName, BadCpu, BadRam, BadHdd, Failed };
    enum class DeleteResult { Deleted, EmptyName, NotAdmin, Unknown };

    struct Values
    {
        QString cpu;
        QString ram;
        QString hdd;
    };

    static constexpr int nameLength = 50;
    static constexpr int cpuLength = 6;
    static constexpr int ramLength = 5;
    static constexpr int hddLength = 5;

    explicit ConfigurationCatalogue(TOraSession &session);

    // The names for the list, in name order; automatic configurations only on request.
    QStringList names(bool withAutomatic);
    // The values of the configuration of that exact name; empty texts when there is none.
    Values values(const QString &name);

    // Saves under the trimmed name: the row of that name is updated, or a new
    // one is added. A failed write leaves the session's transaction usable.
    SaveResult save(const QString &name, const QString &cpu, const QString &ram,
                    const QString &hdd);
    // Deletes the configuration of that exact name. Units that use it keep
    // its number and so are left without a configuration.
    DeleteResult remove(const QString &name, bool isAdmin);

    static QString message(SaveResult result);
    static QString message(DeleteResult result);
    // A typed number; -1 for text that is no number.
    static int toNumber(const QString &text);

    // Why the last save that returned Failed failed: the server's text.
    QString failure() const { return m_failure; }

private:
    QString m_failure;
    TOraSession &m_session;
    TOraQuery m_query;
};
