#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>

// The description of one extra parameter (an attribute an organisation adds to part classes).
class TExtraParam {
public:
    virtual ~TExtraParam() = default;
    int DBIndex = 0;
    QString InternalName;
    QString ID;
    TColValueType ValueType = ctString;
    QString DataList;
    int Sys = 0;

    // name|type word|data list or "FreeValue"|code|system flag
    QString GetDescr() const;
};

class TExtraValuedParam : public TExtraParam {
public:
    int ParValInd = 0;
    QString ParValue;
};

// The server's value-type code of an extra parameter: 0 boolean, 3 real, 14 string list, else string.
TColValueType ExtraParamValueType(int code);

class TExtraParams {
public:
    virtual ~TExtraParams();
    // Adds one description per row of the data packet; an empty text adds nothing. Raises EDataPacket
    // (nothing added) for a reply that is not a packet.
    void Fill(const QString& AXMLData);
    int Count() const { return int(Params.size()); }
    TExtraParam* ParamByName(const QString& AParName) const;
    QList<std::shared_ptr<TExtraParam>> Params;
};

class TExtraValuedParams {
public:
    virtual ~TExtraValuedParams();
    // Empties the list, then one value per row; raises as TExtraParams::Fill (the list stays empty).
    void Fill(const QString& AXMLData);
    void ClearParams() { Params.clear(); }
    int Count() const { return int(Params.size()); }
    TExtraValuedParam* ParamByName(const QString& AParName) const;
    QString Location;
    QList<std::shared_ptr<TExtraValuedParam>> Params;
};

struct TClassTypeObj {
    TPartType clTypeID = 0;
    QString clTypeName;
    TAttrTypesSet clTypeAttrs; // positions in the manager's attribute-type list
};

struct TAttrTypeObj {
    TAttrType atTypeID = 0;
    QString atTypeName;
    TColValueType atValueType = ctString;
    int atIsKeyArg = 0;
};

// The catalogue's class types with the attribute types each has. An attribute type that is a key
// argument for one class type and not for another is listed twice. At most 256 attribute entries.
class TTypesManager {
public:
    TTypesManager();
    virtual ~TTypesManager();

    // False (nothing changed) when a 257th attribute entry would be needed.
    bool AddType(int clTypeID, int atTypeID, const QString& clTypeDispName, const QString& atTypeDispName,
                 TColValueType atValueType, int atIsKeyArg);
    TClassTypeObj* ClassTypesByPartType(int APartType) const;
    int ClassCount() const { return int(fClassTypes.size()); }
    // In key order (the class-type number as decimal text, letter case ignored).
    TClassTypeObj* getClassTypeObj(int i) const;
    int AttrCount() const { return int(fAttrTypes.size()); }
    TAttrTypeObj* GetAttrTypeObjByInd(int atInd) const;
    // The attribute-type list's key of that entry: "AtrType=" number "#AtrIsKeyArg=" flag.
    QString AttrKey(int atInd) const;

private:
    struct CaseLess {
        bool operator()(const QString& a, const QString& b) const {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, std::unique_ptr<TClassTypeObj>, CaseLess> fClassTypes;
    QList<QPair<QString, std::shared_ptr<TAttrTypeObj>>> fAttrTypes;
};
