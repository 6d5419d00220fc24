#pragma once

#include "platform/trelmo/Trelmo.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace osys {
class Object;
class ObjectSpace;
struct ClassInfo;
} // namespace osys
class TObjectSpace;
class TBOParams;

// The typed parameters of one automation request. A topic declares what it expects in TBOParams;
// the list reads each parameter out of the request, checks it and writes the first failure into the
// response as a numbered error (ComRequestErrors.h). The topic then reads the checked values, objects
// and classes from the list, never the raw attributes. Keys and class names from the request reach
// the catalogue only through FindObjectByKey and the model's class look-up.
class TBOParam {
public:
    enum : quint8 { vtText = 1, vtInteger = 2, vtFloat = 3, vtBoolean = 5 };
    enum : quint8 { pfRequired = 1, pfEmptyTextAllowed = 2 };

    TBOParam(TBOParams* owner, const QString& name, quint8 flags, quint8 valueType);
    virtual ~TBOParam() = default;
    TBOParam(const TBOParam&) = delete;
    TBOParam& operator=(const TBOParam&) = delete;

    // The common checks: presence (an optional parameter's Default is written into the request), the
    // read in ValueType, the allowed values, the blank-text rule. Once valid, nothing is read again.
    virtual bool Validate();

    void SetAllowedValues(const QVariantList& values) { AllowedValues = values; }
    // A text stored in the member of the class: longer than the member's column is a bad value, found
    // before the topic builds anything (the save would refuse it after). A text that may go into one of
    // several members is checked against the narrowest of them.
    void SetColumn(const osys::ClassInfo* cls, const QString& member);
    void SetRequired(bool required);
    bool Required() const { return Flags & pfRequired; }
    // Whether the request carries an attribute of this name.
    bool Exists() const;

    TBOParams* Owner;
    QString Name;
    quint8 ValueType;
    QVariant Value;
    QVariant Default;
    quint8 Flags;
    bool Valid = false;
    bool Validated = false;
    QVariantList AllowedValues;
    int MaxLength = 0; // texts: characters at most; 0 for any length
};

// A parameter naming a class of the object model.
class TBOParamClass : public TBOParam {
public:
    TBOParamClass(TBOParams* owner, const QString& name);
    bool Validate() override;
    // Adds a class when given and not yet listed.
    void AddAllowedClass(const osys::ClassInfo* cls);

    std::vector<const osys::ClassInfo*> AllowedClasses; // empty: any class
    const osys::ClassInfo* FoundClass = nullptr;
};

// A parameter naming one catalogue object by a key text of any form FindObjectByKey reads. Its class
// comes from exactly one of three bindings; each setter clears the other two.
class TBOParamObject : public TBOParam {
public:
    TBOParamObject(TBOParams* owner, const QString& name);
    bool Validate() override;

    void SetClassParam(TBOParamClass* param);
    void SetClass(const osys::ClassInfo* cls);
    void SetClassName(const QString& className);
    TBOParamClass* ClassParam() const { return classParam_; }
    const osys::ClassInfo* FixedClass() const { return fixedClass_; }
    const QString& ClassName() const { return className_; }

    // The class the parameter is bound to: the fixed class, the class parameter's found class or the
    // model's class of the name; none while it cannot be told.
    const osys::ClassInfo* BoundClass() const;
    // The found object as the code class a topic works on; none when it is not one. The parameter
    // check already keeps to the bound class, so none here means the topic bound a wider class than
    // it can serve: it refuses the request with Refuse.
    template <class T> T* As() const { return dynamic_cast<T*>(FoundObject); }
    // Error 2 for this parameter's key, as an unknown key answers; the parameter is no longer valid.
    void Refuse();

    osys::Object* FoundObject = nullptr;

private:
    QString BoundClassName() const;

    TBOParamClass* classParam_ = nullptr;
    const osys::ClassInfo* fixedClass_ = nullptr;
    QString className_;
};

// The parameters of one request, in declaration order; the list owns them.
class TBOParams {
public:
    TBOParams(TObjectSpace* objectSpace, automation::Ptr<trelmo::IBOResponse> response,
              automation::Ptr<trelmo::IBORequest> request);
    ~TBOParams();
    TBOParams(const TBOParams&) = delete;
    TBOParams& operator=(const TBOParams&) = delete;

    void Clear();
    TBOParam* Add(const QString& name, quint8 flags, quint8 valueType);
    // A required class parameter; allowedClass, when given, is the first allowed class.
    TBOParamClass* AddClass(const osys::ClassInfo* allowedClass, const QString& name);
    TBOParamObject* AddObject(TBOParamClass* classParam, const QString& name);
    TBOParamObject* AddObjectOfClass(const osys::ClassInfo* cls, const QString& name);
    // Bound to the parameter at index when that one is a class parameter, otherwise unbound.
    TBOParamObject* AddObjectAt(int index, const QString& name);
    // "Client": the caller's window handle, a required integer.
    TBOParam* AddClient();
    // A parameter of a topic's own kind, appended like the others.
    template <class T> T* AddParam(std::unique_ptr<T> param) { return append(std::move(param)); }

    int Count() const { return int(items_.size()); }
    TBOParam* Items(int index) const;
    // The found object or class of the parameter at index; none when it is of another kind.
    osys::Object* ObjectAt(int index) const;
    const osys::ClassInfo* ClassAt(int index) const;

    // Validates in declaration order and stops at the first failure: the parameters after it are
    // neither read nor written back.
    bool ValidateAll();
    bool AllValid() const;

    // Hands (code, text) to the response; code 0 writes nothing. A second error of the same request
    // leaves the first in the response: the first names the cause (a missing class parameter also
    // fails the look-up of its empty name).
    void SetError(int code, const QString& text);

    QString RequestName() const;
    TObjectSpace* ObjectSpace() const { return objectSpace_; }
    osys::ObjectSpace* BoldSystem() const;
    const automation::Ptr<trelmo::IBORequest>& Request() const { return request_; }
    const automation::Ptr<trelmo::IBOResponse>& Response() const { return response_; }

private:
    template <class T> T* append(std::unique_ptr<T> param) {
        T* raw = param.get();
        items_.push_back(std::move(param));
        return raw;
    }

    TObjectSpace* objectSpace_;
    automation::Ptr<trelmo::IBOResponse> response_;
    automation::Ptr<trelmo::IBORequest> request_;
    std::vector<std::unique_ptr<TBOParam>> items_;
};
