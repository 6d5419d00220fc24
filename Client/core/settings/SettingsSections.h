#pragma once

#include <QImage>
#include <QString>
#include <functional>

class TSelectedAbleObject;
class TUserConfig;

// What the sections of the per-user settings file call outside the application core. Each is
// installed by the subsystem that owns it; until then the section does what is said here.

// A favourites reference's location text, as the location objects of the catalogue read it.
struct TFavoriteLocation {
    bool parsed = false; // whether the text names a place (the location has a tab kind)
    QString plainText;   // its plain form, kept as the reference's name
    TSelectedAbleObject* target = nullptr;
};
struct TFavoritesLocations {
    // The context form of a reference's plain location text, as written to the file.
    std::function<QString(const QString& plainText)> contextText;
    std::function<TFavoriteLocation(const QString& text)> parse;
};
// Not installed: a reference is written with its name and read back as a reference of that name
// without an object.
void SetFavoritesLocations(TFavoritesLocations locations);

// The picture of a sortament instance's status (0 allowed, 1 restricted, 2 forbidden) in the status
// image list; not installed: the default drawings have none.
void SetSortamentExStatusPictures(std::function<QImage(int status)> pictures);

// The default drawing of sortament instances: shown, and a drawing for each status 0 to 2 with the
// status picture (when the pictures are installed).
void SetDefaultSortamentExDrawings(TUserConfig* config);

// Where the passwords of the settings file are kept: the file holds "{secret:NAME}" with this name.
QString SettingsSecretName(const QString& userId, const QString& section, const QString& item = {});

// Puts a password into the secret store under the name and answers the text the file holds in its
// place ("{secret:NAME}"). An empty password removes the secret and answers an empty text; a store
// that fails answers an empty text and the reason in error (empty on success).
QString StoreSettingsSecret(const QString& name, const QString& password, QString& error);
