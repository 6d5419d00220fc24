#pragma once

#include "Client/core/upgrade/qorADOPatches.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The patches that lift a catalogue of structure 1.3.3 to structure 2.0, and the repair of designation
// patterns that every later version node runs again.

// One property definition gathered from the old defined sizes: every old definition of one name and
// one measurement entity.
struct TtmpPropDef {
    QString Name;
    QString ObjectId; // of the last old definition added
    QString MEntityObjectId;
    int MEntityId = 0;
    QList<int> OldIds;
};

// The gathered definitions, keyed by the measurement entity's object identifier followed directly by
// the name, in the order their keys first came.
class TtmpPropDefList {
public:
    // Finds or creates the entry of the key, appends the old identity and takes the object identifier.
    TtmpPropDef& Add(int oldId, const QString& name, const QString& mentityObjectId, const QString& objectId,
                     int mentityId);
    int Count() const { return int(items_.size()); }
    const TtmpPropDef& Get(int index) const { return *items_.at(size_t(index)); }
    // The entry of the key; null when none.
    const TtmpPropDef* Find(const QString& key) const;

private:
    QStringList keys_;
    std::vector<std::unique_ptr<TtmpPropDef>> items_;
};

// Repairs the designation patterns of a catalogue through its object system: the designation domain
// of the groups that hold their properties, the field expressions, the values of the former hidden
// property kept for the settings migration, surplus line fields, and the field numbering. With a patch
// its statements run in the patch's transaction and it reports progress; without one (the catalogue
// window) its statements run on the connection and it reports nothing.
void RepairDesignationPatterns(osys::ObjectSpace& space, osys::persist::Persistence& store,
                               const QSqlDatabase& connection,
                               TqorWithSystemADOConnectionPatch* patch = nullptr);

// What the with-system patches share.
namespace patchsystem {

// The object system the patcher opened for the patch; raises when there is none.
osys::ObjectSpace& SystemOf(TqorADOConnectionPatch& patch);

// Every object of a business class (T::ClassName) and its subclasses, the stored ones fetched.
template <class T> std::vector<T*> Extent(osys::ObjectSpace& space) {
    const osys::ClassInfo* cls = space.model().findClass(QString::fromUtf8(T::ClassName));
    if (!cls)
        throw EPatchError(QStringLiteral("Нет класса %1").arg(QString::fromUtf8(T::ClassName)));
    std::vector<T*> out;
    for (osys::Object* o : space.extent(cls))
        out.push_back(static_cast<T*>(o));
    return out;
}

// Runs work on every object of the class, reporting the patch's progress per object.
template <class T, class Work> void ForEach(TCustomPatch& patch, osys::ObjectSpace& space, Work work) {
    const std::vector<T*> objects = Extent<T>(space);
    patch.ProgressStart(int(objects.size()));
    int n = 0;
    for (T* o : objects) {
        work(o);
        patch.ProgressStep(++n);
    }
    patch.ProgressEnd();
}

} // namespace patchsystem

// Registers the patch classes of structure 1.3.3.
void RegisterQorPatches133();
