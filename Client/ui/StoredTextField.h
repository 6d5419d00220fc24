// Edit fields bound to a stored text: the member's column width, as the model declares it, is the
// field's limit, so that a text the field takes is never refused by the save for its length.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

// A stored text member: a model class (the generated class's ClassName) and one of its members.
struct TStoredText {
    const char* ClassName = nullptr;
    const char* Member = nullptr;
    explicit operator bool() const { return ClassName && Member; }
};

// The name of the field's property that records its member ("Material.code"), for the checks that
// every such field keeps the width.
inline constexpr const char* StoredTextProperty = "vdStoredText";

// Limits the field to the member's column width (no limit for a text without a bound) and records the
// member on it. A member the model does not have raises std::logic_error.
void LimitToStoredText(QLineEdit* edit, TStoredText member);
// The same for the text field of an editable list.
void LimitToStoredText(QComboBox* combo, TStoredText member);

// A text the save still refuses for its length is told by the caption of the field bound to its member
// (the label that names the field in its window); with no such field, by the width alone, never by the
// model's names. Installed at start and with the first bound field.
void InstallStoredTextCaptions();
// The caption of a field of the windows that is bound to the member; empty when none is.
QString StoredTextCaption(const QString& declaringClass, const QString& member);
