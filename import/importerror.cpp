/*
 * Picks the text to show for a failure by its dynamic type, trying the database, spreadsheet,
 * journal and import errors in turn, and falls back to what() decoded from the local 8-bit
 * encoding.
 */
#include "importerror.h"

#include "dberror.h"
#include "logwriter.h"
#include "officeerror.h"

QString failureText(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const DbError *>(&error))
        return db->serverText();
    if (const auto *office = dynamic_cast<const OfficeError *>(&error))
        return office->message();
    if (const auto *io = dynamic_cast<const IoError *>(&error))
        return io->text();
    if (const auto *import = dynamic_cast<const ImportError *>(&error))
        return import->text();
    return QString::fromLocal8Bit(error.what());
}
