#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace osys {
class Model;
struct ClassInfo;
class Object;
} // namespace osys

class TAPIElements;

// The kinds of business objects the program offers to automation clients and to selection windows:
// per kind a model class and three flags (listed, may be chosen, may be created). Each UI session
// has a table of its own; DefaultObjectKinds() is the model for the temporary copies a window
// restricts for one dialog.
class TAPIElement {
public:
    virtual ~TAPIElement() = default;
    virtual QString GetName() const = 0;
};

class TAPIClass : public TAPIElement {
public:
    enum Flag : uint8_t { afVisible = 1, afAvailable = 2, afCreatable = 4 };

    // Adds itself to its owner.
    TAPIClass(TAPIElements* owner, const QString& className, uint8_t flags);

    TAPIElements* Owner() const { return owner_; }
    // The model name of the kind's class ("Material" for TMaterial).
    const QString& ClassName() const { return className_; }
    uint8_t Flags() const { return flags_; }

    // The expression name of the class in the owner's type information; the model name while the
    // owner has none.
    QString GetName() const override;
    bool GetVisible() const { return flags_ & afVisible; }
    bool GetAvailable() const { return flags_ & afAvailable; }
    bool GetCreatable() const { return flags_ & afCreatable; }
    void SetAvailable(bool value) { SetFlag(1, value); }
    // Flag numbers: 0 listed, 1 may be chosen, 2 may be created; other numbers change nothing.
    void SetFlag(int number, bool value);

private:
    TAPIElements* owner_;
    QString className_;
    uint8_t flags_;
};

class TAPIElements {
public:
    // The standard content with its standard flags.
    explicit TAPIElements(std::shared_ptr<const osys::Model> typeInfo = {});
    TAPIElements(const TAPIElements&) = delete;
    TAPIElements& operator=(const TAPIElements&) = delete;

    // The standard content with the other table's type information; its flags are not copied.
    static std::unique_ptr<TAPIElements> CreateCopy(const TAPIElements& other);

    const osys::Model* TypeInfo() const { return typeInfo_.get(); }
    const std::shared_ptr<const osys::Model>& SharedTypeInfo() const { return typeInfo_; }
    void SetTypeInfo(std::shared_ptr<const osys::Model> typeInfo) { typeInfo_ = std::move(typeInfo); }

    int GetCount() const { return int(items_.size()); }
    // None outside the table.
    TAPIClass* GetItem(int index) const;
    // The entry of exactly that class (a subclass has none); none for no class.
    TAPIClass* FindByClass(const osys::ClassInfo* cls) const;
    TAPIClass* FindByClass(const QString& className) const;
    // The first entry whose name equals the text ignoring case (Cyrillic included).
    TAPIClass* FindByName(const QString& name) const;
    void SetFlagAll(int number, bool value);
    // Entries whose flags hold every bit of the mask.
    int CountWithFlags(uint8_t mask) const;
    // True while no entry may be chosen (no restriction); otherwise whether the class's entry may
    // be chosen. A class without an entry is not available under a restriction.
    bool IsAvailable(const osys::ClassInfo* cls) const;
    bool IsAvailable(const QString& className) const;

private:
    friend class TAPIClass;
    std::shared_ptr<const osys::Model> typeInfo_;
    std::vector<std::unique_ptr<TAPIClass>> items_;
};

// The expression name of a class (model name) in a type information; empty when there is none or
// the class is not in it.
QString ClassExpressionName(const osys::Model* typeInfo, const QString& className);

// The Russian caption of an object kind, through the localizer. A class without a caption gives
// its code class name ("TPropValue"); class tests are exact.
QString APIClassCaption(const osys::ClassInfo* cls);
QString APIClassCaption(const QString& className);

// The process-wide table: the standard content without type information until the object space
// opens (SetTypeInfo).
TAPIElements& DefaultObjectKinds();
