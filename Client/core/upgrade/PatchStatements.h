#pragma once

#include "Client/core/upgrade/Patches.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

// The statements of the catalogue's structure patches. Every value reaches SQL bound, never spliced
// into the text: names and URLs read from a catalogue may hold anything, an apostrophe included.
namespace patchsql {

// A named parameter (":NAME" in the statement) and its value; the type follows the value (integers,
// texts, byte arrays).
using Bound = std::pair<const char*, QVariant>;

// Runs a data statement through the patch's editor. A statement the database refuses is skipped: the
// editor traces it and the answer is false.
bool Exec(TADOConnectionPatch& patch, const QString& statement, std::initializer_list<Bound> values = {});

// The same through an editor of the caller's, the sender naming the caller in the trace.
bool Exec(TADOConnectionEditor& editor, const QString& sender, const QString& statement,
          std::initializer_list<Bound> values = {});

// The rows of a query through the patch's editor (or an editor of the caller's), read in full. A
// refused query raises.
QList<QVariantList> Rows(TADOConnectionPatch& patch, const QString& statement,
                         std::initializer_list<Bound> values = {});
QList<QVariantList> Rows(TADOConnectionEditor& editor, const QString& statement,
                         std::initializer_list<Bound> values = {});

// The first column of the first row; an invalid value when there is none.
QVariant First(TADOConnectionPatch& patch, const QString& statement,
               std::initializer_list<Bound> values = {});

// A value as an integer; 0 when it is not a number.
int Int(const QVariant& value);

// The first of n consecutive new identities of a type, their BOLD_OBJECT rows written.
int Reserve(TADOConnectionPatch& patch, int n, int typeNumber);

} // namespace patchsql
