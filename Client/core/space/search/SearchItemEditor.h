#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class TCustomSearchItem;
class TCustomSearchItemEditor;
class TMeasurementUnit;
class TPropValue;
namespace osys {
class Object;
}

// The editor side of a condition as the conditions see it. The editors are widgets of the windows
// layer (Client/search/windows); they give their factories to the entries here at start-up, so a
// condition names its editor by an entry and loads and reads it through the interfaces below.

// Told with the condition whenever the editor changes something (the condition may be a new one that
// replaced the old one).
using TSearchItemEditorChange = std::function<void(TCustomSearchItem* item)>;

// One editor class: its name and the factory that makes it docked into the site (none until the
// windows layer registered it).
struct TSearchItemEditorClass {
    using Factory = std::function<TCustomSearchItemEditor*(TCustomSearchItem* item, int captionWidth, int mode,
                                                           TSearchItemEditorChange onChange, QWidget* dockSite)>;
    QString Name;
    Factory Create;
};

// The entry of that name, made on first use; entries live until the process ends.
const TSearchItemEditorClass* SearchItemEditorClass(const QString& name);
void SetSearchItemEditorFactory(const QString& name, TSearchItemEditorClass::Factory factory);

// The base of every condition editor: a widget that fills the dialog's dock site.
class TCustomSearchItemEditor : public QWidget {
    Q_OBJECT
public:
    // The condition being edited: InitEditor stores it. Guarded only by the dialog, which frees the
    // editor before the condition.
    TCustomSearchItem* Item = nullptr;
    TSearchItemEditorChange OnChange;
    int Mode() const { return mode_; }

    // The virtual operations in their order.
    virtual int GetOperation() const = 0;
    virtual void SetOperation(int code) = 0;
    // The dialog enables OK only while this is true.
    virtual bool CanApply() const { return true; }
    virtual void SetMode(int mode) { mode_ = mode; }
    virtual void SetCaptionWidth(int width) {}
    // What the next editor takes over when the user switches the kind of condition.
    struct TSettings {
        QString Text;
        quint8 Operation = 0;
    };
    virtual void SaveSettings(TSettings& settings) const { settings.Text.clear(); }
    virtual void LoadSettings(const TSettings& settings) {}
    virtual void AfterCreate() {}
    virtual void Applied() {}
    virtual void Cancelled() {}

    // Calls OnChange with the condition.
    void DoChanged();

    // The creation steps after the constructor: stores the condition and the event, localizes, docks
    // into the site filling it, shows, then the caption width, the mode and AfterCreate.
    void Setup(TCustomSearchItem* item, int captionWidth, int mode, TSearchItemEditorChange onChange,
               QWidget* dockSite);

protected:
    explicit TCustomSearchItemEditor(QWidget* parent = nullptr) : QWidget(parent) {}

private:
    int mode_ = 0;
};

// The factory of an editor class whose constructor takes no argument.
template <class T> TSearchItemEditorClass::Factory SearchItemEditorFactory() {
    return [](TCustomSearchItem* item, int captionWidth, int mode, TSearchItemEditorChange onChange,
              QWidget* dockSite) -> TCustomSearchItemEditor* {
        auto* editor = new T();
        editor->Setup(item, captionWidth, mode, std::move(onChange), dockSite);
        return editor;
    };
}

// The pattern of the text conditions (names, codes, designations, descriptions).
class ITextSearchItemEditor {
public:
    virtual ~ITextSearchItemEditor() = default;
    virtual QString GetPattern() const = 0;
    virtual void SetPattern(const QString& text) = 0;
    virtual void FocusPattern() = 0;
};

// The status of a sortament instance (0, 1, 2).
class IStatusSearchItemEditor {
public:
    virtual ~IStatusSearchItemEditor() = default;
    virtual int GetValue() const = 0;
    virtual void SetValue(int status) = 0;
};

// The property-value editors, of the catalogue's definitions and of the outside classifier's. The value
// is by the definition's type: a number (double), a text, a Boolean.
class IPropValueSearchItemEditor {
public:
    virtual ~IPropValueSearchItemEditor() = default;
    virtual osys::Object* GetPropDef() const = 0;
    virtual void SetPropDef(osys::Object* propDef) = 0;
    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant& value) = 0;
    // The unit chosen in the list, or none.
    virtual TMeasurementUnit* GetUnit() const = 0;
    // Chooses the unit when the list offers it; none or another unit leaves the choice.
    virtual void SetUnit(TMeasurementUnit* unit) = 0;
    virtual osys::Object* GetEnumItem() const = 0;
    virtual void SetEnumItem(osys::Object* item) = 0;
    virtual bool GetRangeStrong() const { return true; }
    virtual void SetRangeStrong(bool) {}
    virtual bool GetNativeOnly() const { return false; }
    virtual void SetNativeOnly(bool) {}
    virtual void ShowInheritedChoice(bool) {}
    virtual void SetTmpPropValue(TPropValue*) {}
    virtual void FocusValue() = 0;
    virtual void FocusPattern() = 0;
};
