#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QByteArray>
#include <QJsonObject>

namespace osys {

enum class ModelErrorCode {
    FileUnreadable,
    InvalidJson,
    UnknownKey,        // a key the format does not know (usually a misspelling)
    MissingValue,      // a required key is absent or empty
    InvalidValue,      // wrong JSON type, unknown keyword, malformed multiplicity or mask
    ModelNameMismatch, // files of one model name different models
    DuplicateClass,
    UnknownClass, // a base, end or link class that is not in the model
    CyclicInheritance,
    NoRootClass,
    SeveralRootClasses,
    UnknownAttributeType,
    DuplicateMember,      // two members of one class (inherited ones included) with the same name
    DuplicateAssociation, // two associations with the same qualified key
    InvalidLinkClass,     // abstract, used by two associations, or on a derived association
    InvalidDerivation,    // unknown kind, kind not allowed for the member, flag word not found ...
    PersistenceConflict,  // a persistent class below a transient one, a persistent association or
                          // link class touching a transient class
    InvalidComposite,     // both ends composite
    OneToOneStoredTwice   // a stored one-to-one association embedded on both ends
};

class ModelError : public std::runtime_error {
public:
    ModelError(ModelErrorCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    ModelErrorCode code() const { return code_; }
    const QString& message() const { return message_; }

private:
    ModelErrorCode code_;
    QString message_;
};

QString modelErrorCodeName(ModelErrorCode code);

// Reads the JSON files of a model (one file per area; they are merged) and builds the checked,
// numbered Model. The format is described in platform/objectsystem/README.md.
class ModelLoader {
public:
    ModelLoader();
    ~ModelLoader();

    void addFile(const QString& path);
    void addJson(const QByteArray& json, const QString& sourceName);
    // Checks the merged description and builds the model; throws ModelError.
    std::shared_ptr<const Model> build();

    static std::shared_ptr<const Model> loadFiles(const QStringList& paths);
    static std::shared_ptr<const Model> loadJson(const QByteArray& json, const QString& sourceName = "model");

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace osys
