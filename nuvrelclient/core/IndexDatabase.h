#pragma once

#include <QString>
#include <stdexcept>

// The local index of the parts catalogue: a SQLite file "DataSets/NVIndex.mdb" under a library data
// folder (the name is kept from the file database it replaces; such files cannot be opened). All
// operations run on one connection of the class with foreign keys switched on, so the cascades work;
// every value is a bound parameter. Failures raise EIndexDatabase.
class EIndexDatabase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NVRL_SQL {
public:
    // The index file under a data folder ("DataSets/NVIndex.mdb", each part found ignoring case).
    static QString IndexPath(const QString& DataFolder);

    // Opens the SQLite file as the class's connection (closing an earlier one).
    static void SetADOConnection(const QString& FilePath);
    // Closes the class's connection.
    static void Done();
    static bool Connected();

    // Deletes an existing index file under the folder, creates it and its schema, and leaves it as the
    // class's connection.
    static void CreateNVRL(const QString& ADBPath);

    static void AddClassificationNode(const QString& CNCode, const QString& CNPCode, const QString& CNName,
                                      const QString& FolderDescription);
    static bool DelClassificationNode(const QString& CNCode);
    // A missing folder leaves ParentFolderID NULL.
    static void AddGMClass(int ClassTypeID, const QString& ClassCode, const QString& ClassDisplayName,
                           const QString& ClassMethodCode2D, const QString& ClassMethodCode3D,
                           const QString& ParentFolderCode, const QString& PicPath,
                           const QString& ClassDescription, int HasMaterial, int HasCovering);
    static bool DelGMClass(const QString& ClassCode);
    static void AddClassType(int ClassTypeID, const QString& ClassName);
    static void AddAttrType(int AttrType, const QString& AttrName);
    static void AddAttribute(int AttrType, const QString& AttrCode, const QString& AttrName, int AttrValType,
                             int IsKeyArg);
    // A missing class or attribute leaves its column NULL.
    static void AddClassAttribute(const QString& ClassCode, const QString& AttrCode, int IsKeyArg,
                                  int AttrTypeID);
};
