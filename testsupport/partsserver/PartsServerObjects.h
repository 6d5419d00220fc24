#pragma once

#include "testsupport/partsserver/FixturePartsServer.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QStringList>

namespace partsfixture {

// The catalogue, read once from its files; never changed afterwards.
struct Catalogue {
    struct Ort {
        QString name;
        QStringList fields;
        // The table is answered without rows when the request gives one of these values for the code.
        QString emptyWhenCode;
        QStringList emptyWhenValues;
    };
    struct Method {
        QString name;
        QString id;
        bool isAbstract = false;
    };
    struct PartClass {
        QString id;
        QString name;
        QString folder;
        QList<Method> methods;
        QList<Ort> orts;
        QHash<QString, QString> defaults;
        QStringList derived;
        QList<QPair<QString, QString>> hookParameters;
        QStringList hotSpots;
        QString placementName;
        QList<QPair<QString, QString>> placementParams;
        QString methodFile;
        // What the index builder reads of the class entity.
        QString description;
        QString picture;
        bool isAbstract = false;
        struct AttrDef {
            QString name, code, kind, valueType;
        };
        QList<AttrDef> attrDefs;
    };
    struct Folder {
        QString id;
        QString name;
        QString parent;
        QString description;
    };
    QStringList options;
    QString rootPackageId;
    QString rootPackageName;
    QList<Folder> folders;
    // Packages under the root package (or under an earlier one), as folders name their parent.
    QList<Folder> packages;
    QList<Method> baseMethods;
    QList<PartClass> classes;
    QString vault; // with a trailing "/"
    // The text replies of the index calls, by call name (index/<name>.xml or .txt; the line ends of a
    // .txt file become CR, as the server ends its lines).
    QHash<QString, QString> indexReplies;

    const PartClass* find(const QString& id) const;
    static Catalogue load(const QString& folder, const QString& vault);
};

// What the test thread and the server thread share.
struct SharedState {
    mutable QMutex mutex;
    struct PendingFault {
        Fault fault;
        qint32 dispId;
        QString topic;
        QString message;
    };
    QList<PendingFault> faults;
    int status = 0;
    QString lastError;
    QHash<QString, QByteArray> topicReplies;
    QHash<qint32, QVariant> results;
    QHash<qint32, QHash<int, QVariant>> refResults;
    QHash<QString, QString> partCodes;
    QList<RecordedCall> calls;
    QList<RecordedRequest> requests;
    int modelSaves = 0;
    int nextIndexId = 5000; // what AddIndexClass answers next
};

class Model;

// Makes the server object of one connection (on the server's thread).
automation::DispatchPtr makeServerObject(std::shared_ptr<SharedState> state,
                                         std::shared_ptr<const Catalogue> catalogue, Model* model);
// The class model, built from the catalogue; lives on the server's thread.
// The entities' linking calls (LinkClassification, LinkPackage) are recorded in the state's calls, as
// the entity's identifier and the parent's.
std::unique_ptr<Model, void (*)(Model*)> makeModel(const Catalogue& catalogue, SharedState* state = nullptr);
// The topic of the server object's current request (for faults of one topic).
QString currentTopic(const automation::DispatchPtr& serverObject);

} // namespace partsfixture
