/*
 * Keeps the registry that maps editor names to their factories, and runs the common steps that
 * bind a new editor to its condition and dock it.
 */
#include "Client/core/space/search/SearchItemEditor.h"

#include "Client/base/Localization.h"
#include "Client/core/space/search/CustomSearch.h"

#include <QLayout>
#include <QVBoxLayout>
#include <map>

namespace {

std::map<QString, TSearchItemEditorClass>& EditorClasses() {
    // Built on first use, so registration during static initialization works in any order. Map
    // nodes do not move, so entry pointers handed out earlier stay valid and see a factory set
    // later.
    static std::map<QString, TSearchItemEditorClass> classes;
    return classes;
}

} // namespace

const TSearchItemEditorClass* SearchItemEditorClass(const QString& name) {
    auto& classes = EditorClasses();
    auto it = classes.find(name);
    if (it == classes.end())
        it = classes.emplace(name, TSearchItemEditorClass{name, {}}).first;
    return &it->second;
}

void SetSearchItemEditorFactory(const QString& name, TSearchItemEditorClass::Factory factory) {
    SearchItemEditorClass(name);
    EditorClasses()[name].Create = std::move(factory);
}

void TCustomSearchItemEditor::DoChanged() {
    if (OnChange)
        OnChange(Item);
}

void TCustomSearchItemEditor::Setup(TCustomSearchItem* item, int captionWidth, int mode,
                                    TSearchItemEditorChange onChange, QWidget* dockSite) {
    Item = item;
    OnChange = std::move(onChange);
    Localizer().LocalizeComponent(this);
    // Without a site the editor keeps its parent and is shown as it is.
    if (dockSite) {
        if (!dockSite->layout()) {
            auto* layout = new QVBoxLayout(dockSite);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        setParent(dockSite);
        dockSite->layout()->addWidget(this);
    }
    show();
    SetCaptionWidth(captionWidth);
    SetMode(mode);
    // Comes last, so overrides find the condition, caption width and mode already set.
    AfterCreate();
}
