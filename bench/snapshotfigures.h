#pragma once

#include <QString>

// Times a snapshot of the register and its restore on a generated register
// of the given size, and prints the figures; for the snapshot benchmark and
// any other benchmark that wants them beside its own (the import's).
// Returns false when the register could not be made.
bool printSnapshotFigures(const QString &backend, int workstations, int runs);
