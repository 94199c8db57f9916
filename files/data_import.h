#pragma once
// The importer: the one entry of every data-file import (ImportDataFile in files/services.h).
//
// The plan of one call:
//   1. entry: a data-space target switches the port extension off and leaves zoom mode; the
//      file is chosen (the open dialog of the port count, or the given name);
//   2. dispatch on the lower-cased name: Touchstone, the system's binary files, csv files,
//      PLI files (ImportKindOf);
//   3. read: the whole file is read by a pure reader (files/touchstone_reader.h,
//      files/pli_reader.h); a refused file changes nothing;
//   4. apply (PlaceTouchstoneImport): the list-type line's sweep type, the grid decision,
//      the validity flags, the file's grid taken over as the sweep's and the values placed
//      into the data spaces, in this order.
// Target codes: 0..3 blocks S21, S11, S12, S22 (also CalibratedS), 4..7 Memory 1..4,
// -23..-26 Plot 1..4 (one-port Touchstone files only).

#include "files/imported_grid.h"
#include "files/touchstone_reader.h"

#include <string>

namespace files {

// The information text of the last two-port import (the combine tool shows it).
std::string& ImportInfoText();

// The main window's sweep-type commands used by the importer (nullptr: the axis dialog's
// sweep-type list is set directly).
void SetImportSweepCommands(SweepTypeCommands* commands);

// The sweep-type commands in use (the main window's, else the axis dialog's list).
SweepTypeCommands& ImportSweepCommands();

// The file's grid as the sweep's: the point count n, then the unit (0..3) and the range (in
// that unit) through the axis dialog's fields, whose handlers set start and stop. onePortOrder:
// the unit goes first, then the edits (else the edits follow the unit's handler).
void TakeOverImportGrid(int n, int unitExp, double first, double last, bool onePortOrder);

// n values (every stride-th of values) into data-space block `block` from its first point.
void SetImportBlock(int block, int n, const core::TComplex* values, size_t stride = 1);

// What kind of file a name is read as, for a port count.
enum class ImportFileKind { None, Touchstone, Binary, Csv, Pli };
ImportFileKind ImportKindOf(int nPorts, const std::string& fileName);

// The open dialogs' filters and default extensions (OpenS1P, OpenS2P, OpenS3P).
std::string ImportDialogFilter(int nPorts);
std::string ImportDialogExt(int nPorts);

// Applies a successful read to the program for a target: see the plan, step 4. True when
// data were stored; False (a message shown) when the file has no data record.
bool PlaceTouchstoneImport(const TouchstoneRead& r, int target);

// The importer's PLI path for an existing file name: header check, blocks, takeover.
bool ImportPliFile(const std::string& fileName);

// "Import successful, " + n + " data points read".
std::string ImportSuccessText(int n);

} // namespace files
