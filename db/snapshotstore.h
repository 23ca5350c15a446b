#pragma once

#include "equipmenttables.h"
#include "registersnapshots.h"

#include <QString>
#include <QStringList>

// A key sequence and every column that holds keys drawn from it.
struct SnapshotSequence
{
    const char *name;
    const char *keyColumns[2]; // "TABLE.COLUMN"
};

inline constexpr SnapshotSequence snapshotSequences[] = {
    {"INVENT_ARMS_SEQ", {"INVENT_ARMS.ARMID", "INVENT_ARMDEVS.ARMID"}},
    {"INVENT_DEVS_SEQ", {"INVENT_DEVREESTR.DEVID", "INVENT_ARMDEVS.DEVID"}},
    {"INVENT_SHIPS_SEQ", {"INVENT_SHIPS.SHIPID", "INVENT_DEVREESTR.SHIPID"}},
};

// Where one engine keeps snapshots. Names are made and checked by
// RegisterSnapshots; a store only keeps, reads and removes them.
class SnapshotStore
{
public:
    virtual ~SnapshotStore() = default;

    // The snapshot's name for a stamp "yyyyMMdd_HHmmss[_n]" and an action.
    virtual QString nameFor(const QString &stamp, const QString &action) const = 0;
    // The stamp of a snapshot's name; empty when the text names no snapshot.
    virtual QString stampOf(const QString &name) const = 0;
    // Names of every snapshot present, in no order.
    virtual QStringList names() = 0;

    // Copies the five tables under name in one consistent read; nothing is
    // left behind when it fails.
    virtual void write(const QString &name, const QString &action, const QDateTime &takenAt) = 0;
    // Time, action and rows per table of an existing snapshot.
    virtual RegisterSnapshot describe(const QString &name) = 0;
    // Moves sequences past the snapshot's keys, then replaces the five tables
    // by its rows in one transaction.
    virtual void restore(const QString &name) = 0;
    virtual void remove(const QString &name) = 0;
    // Where snapshots are kept, for messages.
    virtual QString location() const = 0;
};

// The time a stamp "yyyyMMdd_HHmmss[_n]" stands for, in local time.
QDateTime snapshotStampTime(const QString &stamp);
