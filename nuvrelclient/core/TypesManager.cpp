/*
 * Turns server replies into lists of extra parameters and keeps a catalogue of class types with
 * their attribute types. The parameter lists are read row by row from a data packet and searched
 * by name. The catalogue stores each attribute entry once in a shared list, and a class type holds
 * only the positions of its entries there. Those positions stay valid because entries are only
 * ever appended. The pointers handed out belong to the lists and the catalogue, so callers must
 * not delete them.
 */
#include "nuvrelclient/core/TypesManager.h"

#include "nuvrelclient/core/DataPacket.h"

QString TExtraParam::GetDescr() const {
    QString word;
    switch (ValueType) {
    case ctReal:
        word = QStringLiteral("real");
        break;
    case ctBoolean:
        word = QStringLiteral("boolean");
        break;
    case ctStringList:
        word = QStringLiteral("list");
        break;
    default:
        word = QStringLiteral("string");
        break;
    }
    // A real parameter "Mass" with no data list, code "m1" and system flag 0 gives
    // "Mass|real|FreeValue|m1|0".
    return InternalName + '|' + word + '|' + (DataList.isEmpty() ? QStringLiteral("FreeValue") : DataList) +
           '|' + ID + '|' + QString::number(Sys);
}

TColValueType ExtraParamValueType(int code) {
    switch (code) {
    case 0:
        return ctBoolean;
    case 3:
        return ctReal;
    case 14:
        return ctStringList;
    default:
        return ctString;
    }
}

namespace {

// Serves both parameter lists. Letter case is ignored, the first match wins if a name repeats, and
// the result is null when there is none. The pointer lasts only as long as something still holds
// the parameter.
template <class List> auto byName(const List& params, const QString& name) -> decltype(params.front().get()) {
    for (const auto& p : params)
        if (QString::compare(p->InternalName, name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

} // namespace

TExtraParams::~TExtraParams() = default;

void TExtraParams::Fill(const QString& AXMLData) {
    if (AXMLData.isEmpty())
        return;
    // Rows gather here first, so an error in a later row leaves the existing parameters as they
    // were. Adding to them at the end means that a second call extends the list.
    QList<std::shared_ptr<TExtraParam>> read;
    for (const TDataRow& row : ReadDataPacket(AXMLData)) {
        auto p = std::make_shared<TExtraParam>();
        p->DBIndex = row.Int(0);
        p->InternalName = row.Text(1);
        p->ID = row.Text(2);
        p->ValueType = ExtraParamValueType(row.Int(3));
        p->DataList = row.TextOr(4);
        p->Sys = row.Has(5) ? row.Int(5) : 0;
        read.append(p);
    }
    Params += read;
}

TExtraParam* TExtraParams::ParamByName(const QString& AParName) const {
    return byName(Params, AParName);
}

TExtraValuedParams::~TExtraValuedParams() = default;

void TExtraValuedParams::Fill(const QString& AXMLData) {
    // Cleared before the empty check and the reading, so an empty or faulty reply never leaves
    // values of an earlier one.
    ClearParams();
    if (AXMLData.isEmpty())
        return;
    QList<std::shared_ptr<TExtraValuedParam>> read;
    for (const TDataRow& row : ReadDataPacket(AXMLData)) {
        auto p = std::make_shared<TExtraValuedParam>();
        p->ParValInd = row.Int(1);
        p->DBIndex = row.Int(2);
        p->InternalName = row.Text(3);
        p->ID = row.Text(4);
        p->ValueType = ExtraParamValueType(row.Int(5));
        // The value arrives in two columns, and joining them in this order restores the whole
        // text.
        p->ParValue = row.TextOr(6) + row.TextOr(7);
        read.append(p);
    }
    Params = read;
}

TExtraValuedParam* TExtraValuedParams::ParamByName(const QString& AParName) const {
    return byName(Params, AParName);
}

TTypesManager::TTypesManager() {
    // Every catalogue starts with class type 0, whose attribute 101 as key argument takes position
    // 0 in the attribute list. One of the 256 entries is thus used from the start.
    AddType(0, 101, QStringLiteral("<Любое изделие>"), QStringLiteral("Название изделия"), ctString, 1);
}

TTypesManager::~TTypesManager() = default;

bool TTypesManager::AddType(int clTypeID, int atTypeID, const QString& clTypeDispName,
                            const QString& atTypeDispName, TColValueType atValueType, int atIsKeyArg) {
    // Number and flag together identify an entry: attribute 5 with flags 0 and 1 gives
    // "AtrType=5#AtrIsKeyArg=0" and "AtrType=5#AtrIsKeyArg=1", two positions.
    const QString key = QStringLiteral("AtrType=%1#AtrIsKeyArg=%2").arg(atTypeID).arg(atIsKeyArg);
    qsizetype position = -1;
    for (qsizetype i = 0; i < fAttrTypes.size(); ++i)
        if (QString::compare(fAttrTypes[i].first, key, Qt::CaseInsensitive) == 0) {
            position = i;
            break;
        }
    // A class type keeps positions as a set of bytes: the list cannot grow past 256 entries.
    if (position < 0 && fAttrTypes.size() >= 256)
        return false;
    // A class type or attribute entry that already exists keeps its first name and value type; the
    // ones passed now are ignored. The size check comes earlier, so a refused call does not leave
    // a new class type without attributes.
    const QString classKey = QString::number(clTypeID);
    auto it = fClassTypes.find(classKey);
    if (it == fClassTypes.end()) {
        auto c = std::make_unique<TClassTypeObj>();
        c->clTypeID = TPartType(clTypeID);
        c->clTypeName = clTypeDispName;
        it = fClassTypes.emplace(classKey, std::move(c)).first;
    }
    if (position < 0) {
        auto a = std::make_shared<TAttrTypeObj>();
        a->atTypeID = TAttrType(atTypeID);
        a->atTypeName = atTypeDispName;
        a->atValueType = atValueType;
        a->atIsKeyArg = atIsKeyArg;
        fAttrTypes.append({key, a});
        position = fAttrTypes.size() - 1;
    }
    // Setting a position twice changes nothing, so repeating a call is harmless.
    it->second->clTypeAttrs.set(size_t(position));
    return true;
}

TClassTypeObj* TTypesManager::ClassTypesByPartType(int APartType) const {
    const auto it = fClassTypes.find(QString::number(APartType));
    return it == fClassTypes.end() ? nullptr : it->second.get();
}

TClassTypeObj* TTypesManager::getClassTypeObj(int i) const {
    if (i < 0 || i >= ClassCount())
        return nullptr;
    // Walks the map from its start, so the cost grows with the index. Keys are ordered as text,
    // which puts class type 10 before 9, and adding a type can shift the indexes of others.
    return std::next(fClassTypes.begin(), i)->second.get();
}

TAttrTypeObj* TTypesManager::GetAttrTypeObjByInd(int atInd) const {
    return atInd >= 0 && atInd < AttrCount() ? fAttrTypes[atInd].second.get() : nullptr;
}

QString TTypesManager::AttrKey(int atInd) const {
    return atInd >= 0 && atInd < AttrCount() ? fAttrTypes[atInd].first : QString();
}
