#pragma once

#include "Client/base/ADOConnectionEditor.h"

#include <QList>
#include <QString>

class TCustomPatch;

// The schema procedures that bring the tables of an older catalogue to the columns of the current
// structure. Each is a TEditorProc: it creates what is missing and adds, retypes, renames or drops
// columns through the patch's schema editor. A statement the database refuses is skipped (the editor
// reports it to its error sink, which the patcher points at the trace) and the procedure goes on.

// Adds OPTIONS (integer), OBJECTID (string of 35, indexed), NAME (string of 255) and PARTOF (integer,
// indexed) to an existing table.
void AddStandardColumns(TADOConnectionEditor& editor, const QString& table);

void EnsureTypoSizeValueColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureCodificationTableOwner(TCustomPatch& patch, TADOConnectionEditor& editor);
void DropCodificationCodeGroupingItem(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureAbsTreeNodeTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsurePropDefDomainTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureSortamentMemberTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureDescriptionTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureGostTables(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureConfigTables(TCustomPatch& patch, TADOConnectionEditor& editor);
void CreateMeasurementTables(TCustomPatch& patch, TADOConnectionEditor& editor);
void CreatePropDefFilterTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void CreateSortamentPropDefTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateAssemblyColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateContextColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateDesignationPatternColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateExtAppColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateFieldDefColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void UpdateCatalogueColumns(TCustomPatch& patch, TADOConnectionEditor& editor);
void AddPropValueLinks(TCustomPatch& patch, TADOConnectionEditor& editor);
void CreateStructure20Tables(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureCustomTreeLeafTable(TCustomPatch& patch, TADOConnectionEditor& editor);
void EnsureDescriptionOwnerId(TCustomPatch& patch, TADOConnectionEditor& editor);

// A procedure by its name (the names above); null for an unknown name.
TEditorProc FindSchemaProcedure(const QString& name);
// The names of all procedures, in the order of this header.
QStringList SchemaProcedureNames();

// The run of a structure patch: the editor's procedure list is cleared and filled with the named
// procedures in that order, then each runs with the patch and the editor, the progress advancing after
// each. A procedure that raises fails the patch. Raises EPatchError for an unknown name.
void RunSchemaProcedures(TCustomPatch& patch, TADOConnectionEditor& editor, const QStringList& names);
