#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class TAbsTreeElement;
class TObjectSpace;
class TUndoManager;
class TEventJournalManager;
namespace osys {
class Object;
class SystemHandle;
class ReferenceHandle;
namespace ocl {
class Evaluator;
}
} // namespace osys

// What a cut-and-paste manager works in: the objects' evaluator, the undo manager whose block a paste
// is, and the event journal that records it (none: no record).
struct TCutPasteSpace {
    osys::ocl::Evaluator* Evaluator = nullptr;
    TUndoManager* Undo = nullptr;
    TEventJournalManager* Journal = nullptr;
};

// Remembers one cut object until it is pasted or cleared. Descendants decide what may be cut and
// how a paste moves it.
class TCustomCutPasteManager : public QObject {
public:
    // The program's object space (may be none; Attach later).
    explicit TCustomCutPasteManager(TObjectSpace* space = nullptr);
    ~TCustomCutPasteManager() override;

    virtual bool CanCut(osys::Object* object) = 0;
    virtual void SetCutObject(osys::Object* object) { cutObject_ = object; }
    virtual void ClearCut() { cutObject_ = nullptr; }
    // True when something was cut and there is a target.
    virtual bool CanPaste(osys::Object* target);
    // CanCut; when it allows, the object becomes the cut object. Answers CanCut.
    virtual bool Cut(osys::Object* object);
    virtual bool Paste(osys::Object* target) = 0;

    osys::Object* CutObject() const { return cutObject_; }
    const TCutPasteSpace& Space() const { return space_; }

protected:
    TCutPasteSpace space_;
    osys::Object* cutObject_ = nullptr;
};

// Cut and paste of the elements of one catalogue tree (the kind a location object gives a tab): an
// element moves under another group as one undo step with one journal level. Deleting the cut element
// forgets it.
class TAbsTreeElementCutPasteManager : public TCustomCutPasteManager {
public:
    explicit TAbsTreeElementCutPasteManager(TObjectSpace* space = nullptr);
    ~TAbsTreeElementCutPasteManager() override;

    // The program's object space: its evaluator, undo manager and event journal. The manager follows
    // the space: when its catalogue closes (a refresh, the data check) what was cut is forgotten and the
    // handles go while their objects still exist; the reopened catalogue is taken at once.
    void Attach(TObjectSpace* space);
    // The parts alone, followed nowhere (the caller keeps them alive while the manager holds them).
    void Attach(const TCutPasteSpace& space);

    // The location kind of the elements handled; -1 (nothing fits) until the owner sets it.
    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }
    // The object is of the kind's group or leaf class (any classification element for kind 7); the
    // catalogue window's tree zone asks the same of its commands.
    static bool FitsKind(osys::Object* object, int kind);
    bool FitsKind(osys::Object* object) const { return FitsKind(object, kind_); }

    bool CanCut(osys::Object* object) override;
    void SetCutObject(osys::Object* object) override;
    void ClearCut() override;
    bool CanPaste(osys::Object* target) override;
    // Moves the cut element under the target's group inside one undo block and one journal level;
    // answers true. A refused move changes nothing. The caller selects the element and calls ClearCut.
    bool Paste(osys::Object* target) override;
    TAbsTreeElement* GetCutElement() const;

private:
    void ReleaseHandles();
    void Bind(const TCutPasteSpace& space);
    void Unfollow();

    int kind_ = -1;
    // The space followed (none when the parts were given alone); its undo manager is made after the
    // reopened catalogue, so a paste asks the space for it.
    QPointer<TObjectSpace> followed_;
    QMetaObject::Connection closing_;
    QMetaObject::Connection opened_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> cutHandle_;
};
