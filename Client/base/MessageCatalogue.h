#pragma once

#include "Client/base/kxTypes.h"

#include <QString>
#include <QStringList>

namespace osys {
class Object;
}

// The program's message vocabulary and its fixed caption tables are data, compiled into the program
// from resources/messages.json.

// Registers every program text under its group, in the catalogue's order. Runs once, on the first
// use of the message list; a second call registers nothing new, since repeats keep their first group.
void LoadMessageCatalogue();

// The caption of the command that creates an object of the class. The class is given with its
// ancestors, nearest first ({"TGOST_Mat", "TGOST_Proxy", ...}); only documents match by ancestry,
// every other row by the exact class. An unknown class gives its own name. Not localized.
QString NewObjectCaption(const QStringList& classAndAncestors);
QString NewObjectCaption(const QString& className);

// Captions of the search condition kinds 0..11, short ("<=") and long ("Не больше"); empty for any
// other kind.
QString SearchConditionText(int kind);
QString SearchKindText(int kind);

// The localized caption of a search button; empty for a value outside the button type.
QString SearchButtonCaption(TkxButtonType button);
