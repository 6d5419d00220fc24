#pragma once

#include <QString>
#include <functional>

class TBusinessClassesRoot;

// The last two patches of the 4.0 node: T40TransientSettings0 makes the table of designation-pattern
// masks; T40TransientSettings moves every user's settings from the old tables into the per-user
// settings files, the 1C library proxies into library and binding objects and the stored masks into
// mask objects, and then removes the old tables and their object rows.
//
// The files are written before the patch commits: a failed commit keeps the old rows, and the next
// run writes the same files again. A user's present file is kept once as "<file>.bak". Passwords go
// to the secret store; the files hold the reference.

// The text of a compliance mapping of the older form with the mark "0," in front of every item; a text
// that is empty or starts with a digit is already of the current form.
QString ConvertComplianceMapping(const QString& text);

// Where the migration reads a description's plain text (the description services); by default the
// GetDescriptionPlainText of the description services. An empty function restores the default.
void SetMigrationPlainText(std::function<QString(TBusinessClassesRoot* description)> plainText);

// Caps on what the migration takes from the old rows.
struct TSettingsMigrationLimits {
    static constexpr int MaxFavoritesDepth = 64;      // deeper favourites folders are left out (traced)
    static constexpr int MaxElementsPerUser = 100000; // favourites, filters and their items together
};

void RegisterQorTransientSettings();
