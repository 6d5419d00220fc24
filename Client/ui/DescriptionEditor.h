#pragma once

#include "Client/base/PluginLoader.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QMenu;
class QTextEdit;
class QTimer;
class TBusinessClassesRoot;
class TDescription;

namespace osys {
class Object;
class PlaceableSubscriber;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The outside rich-text editor: a library of this name in the program's plug-in folder
// (PluginFolder(kBlobEditorFolder)), with the export "ShowBlobEditor" (BlobEditorAbi.h).
inline constexpr const char* kBlobEditorFolder = kProgramPluginFolder;
inline constexpr const char* kBlobEditorLibrary = "libBlobEditor.so";

// Shows and edits the description (rich text with pictures) of one business object. Embedded in the
// wizards as their description page and in other editor windows; the embedding window gives it its
// system handle first (SetSystemHandle).
class TfrmDescriptionEditor : public QFrame {
    Q_OBJECT
public:
    explicit TfrmDescriptionEditor(QWidget* parent = nullptr);
    ~TfrmDescriptionEditor() override;

    // The object system the owner lives in; the owner is followed through it.
    void SetSystemHandle(osys::SystemHandle* system);

    // A description longer than a window lays out at once (richtext::kShownBounds) is shown in part and
    // cannot be edited here, whatever SetEditable says; the stored text stays as it is.
    void SetEditable(bool editable);
    bool IsEditable() const;
    // True while the text shown is only the start of the description.
    bool ShowsPart() const { return part_; }
    // The frame's own caption "Описание" over the text: off where the embedding window names the text
    // itself (a tab, a label, a box title), so that the user does not read "Описание" twice or a
    // comment titled "Описание".
    void ShowCaption(bool shown);
    // Shows the object's description; the same owner again keeps what is being edited.
    void SetOwnerObject(TBusinessClassesRoot* object);
    TBusinessClassesRoot* GetOwnerObject() const;
    // Stores the edited text in the owner's description (creating or deleting it) as one saved edit;
    // true when nothing failed. Failures are shown with ShowError; a refused save names the text as
    // SetChangeName gave it and the editor shows the stored text again.
    bool Apply();
    // What a refused save of the text names as not saved ("описание" unless told).
    void SetChangeName(const QString& name);
    // Writes the edited text into the description's blob; false (after ShowError) on failure.
    bool SaveToDescription(TDescription* description);
    void Clear();
    // The CRC-64 of the edited text as RTF (TDataStream); 0 when it cannot be written.
    uint64_t GetCheckSum() const;
    void SetWordWrap(bool wrap);
    bool WordWrap() const;
    // Opens the text in the outside editor plug-in; an accepted edit replaces the text.
    void OpenExternalEditor();

    // The popup menu, built on first use; UpdatePopupMenu sets the enabled states before each popup.
    QMenu* GetPopupMenu();
    void UpdatePopupMenu();

    // Set by the embedding window (its close or exit button): Escape in the text moves the focus there.
    QPointer<QAbstractButton> EscapeButton;

    QFrame* Panel1 = nullptr;
    QFrame* pnCaption = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox = nullptr;
    QTextEdit* RichEdit = nullptr;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<osys::ReferenceHandle> brhOwnerObject;
    std::unique_ptr<osys::PlaceableSubscriber> bpsOwnerObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadDescription();
    void ApplyReadOnly();
    bool StoreText(TBusinessClassesRoot* owner);
    void OwnerChanged();
    void Trace(const QString& line) const;

    QPointer<osys::SystemHandle> system_;
    QMenu* popupMenu_ = nullptr;
    bool storing_ = false;
    bool editable_ = true;
    bool part_ = false;
    QString changeName_ = QStringLiteral("описание");
};

// Fills the wizard driver's description-editor slot with this frame (start-up; tests call it too).
void InstallWizardDescriptionEditor();
