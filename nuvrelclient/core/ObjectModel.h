#pragma once

#include "nuvrelclient/core/NvTypeLibrary.h"
#include "platform/automation/InprocServer.h"

#include <array>

class TVXSystemState;

// The automation object model over the parts catalogue. Every object is a thin wrapper over the session
// and an object of the content model; it is valid only while a main automation object lives.

// Refuses a call: FATAL "Error in: <class>; ErrMessage: <message>", then an automation failure with
// the message whose source is the class.
[[noreturn]] void RaiseModelException(const QString& AClassName, const QString& AMessage);

// The base of the model's classes: late binding by the class's table, and every failure names the
// class as its source. Derived provides `static const char* ClassName()`, its dispatch table and
// `bool HasData() const` (false for an object a class factory made without catalogue data: its calls
// then fail instead of reaching missing data).
template <class Derived, class... Interfaces>
class TDualInterfaceStub : public automation::DispatchObject<Derived, Interfaces...> {
public:
    automation::HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                               automation::ErrorInfo* error) override {
        automation::ErrorInfo local;
        automation::ErrorInfo* e = error ? error : &local;
        automation::HResult r;
        if (!static_cast<const Derived&>(*this).HasData())
            r = automation::report(e, automation::hr::Unexpected,
                                   QStringLiteral("Объект создан без данных каталога."));
        else
            r = automation::DispatchObject<Derived, Interfaces...>::invoke(dispId, kind, args, result, e);
        if (automation::failed(r) && e->source.isEmpty()) {
            e->source = QString::fromLatin1(Derived::ClassName());
            automation::setErrorInfo(*e);
        }
        return r;
    }

protected:
    [[noreturn]] static void RaiseException(const QString& AMessage) {
        RaiseModelException(QString::fromLatin1(Derived::ClassName()), AMessage);
    }
};

// The entry point of the model: searches and look-ups of folders, classes and parts.
class TCommonData final : public TDualInterfaceStub<TCommonData, nvtlb::ICommonData> {
public:
    static const char* ClassName() { return "TCommonData"; }
    static const automation::DispatchTable<TCommonData>& dispatchTable();
    bool HasData() const { return fVXSystemState != nullptr; }
    // Keeps the session and loads all folders and part classes for it.
    void Init(TVXSystemState& AVXSystemState);

private:
    TVXSystemState* fVXSystemState = nullptr;
};

// The service object reached with the access key.
class TnvUtils final : public TDualInterfaceStub<TnvUtils, nvtlb::InvUtils> {
public:
    explicit TnvUtils(TVXSystemState* AVXSystemState) : fVXSystemState(AVXSystemState) {}
    static const char* ClassName() { return "TnvUtils"; }
    static const automation::DispatchTable<TnvUtils>& dispatchTable();
    bool HasData() const { return fVXSystemState != nullptr; }

private:
    TVXSystemState* fVXSystemState;
};

// The 15 co-classes the library serves (ProgIDs "NuvrelClient.<co-class>"; the main object is
// "NuvrelClient.TrelmoProvider"). They enter the process's
// class table when the library loads and leave it when it unloads.
const std::array<automation::inproc::ServerClass, 15>& NvServerClasses();
