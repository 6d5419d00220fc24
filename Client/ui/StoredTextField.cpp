#include "Client/ui/StoredTextField.h"

#include "Client/model/BusinessClassesModel.h"

#include "platform/objectsystem/persist/Persistence.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The class that declares the member, so that a field bound through a base class and an object of a
// subclass name the same member.
QString DeclaringKey(const QString& className, const QString& member) {
    const osys::ClassInfo* cls = LoadBusinessClassesModel()->findClass(className);
    const osys::MemberInfo* m = cls ? cls->findMember(member) : nullptr;
    return m && m->owner ? QStringLiteral("%1.%2").arg(m->owner->name, m->name) : QString();
}

bool Holds(QLayoutItem* item, const QWidget* widget) {
    if (!item)
        return false;
    if (item->widget() == widget)
        return true;
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            if (Holds(layout->itemAt(i), widget))
                return true;
    return false;
}

// The label that names the field: its buddy, or the label of the form row that holds it (with the
// field's buttons beside it).
QLabel* LabelOf(QWidget* named) {
    for (QLabel* label : named->window()->findChildren<QLabel*>())
        if (label->buddy() == named)
            return label;
    QWidget* parent = named->parentWidget();
    for (QFormLayout* form : parent ? parent->findChildren<QFormLayout*>() : QList<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
            if (Holds(form->itemAt(row, QFormLayout::FieldRole), named))
                if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                    if (auto* l = qobject_cast<QLabel*>(label->widget()))
                        return l;
    return nullptr;
}

// The text of the label that names the field in its window, without its mnemonic and colon.
QString CaptionOf(QWidget* field) {
    QWidget* named = field;
    if (auto* list = qobject_cast<QComboBox*>(field->parentWidget()); list && list->lineEdit() == field)
        named = list;
    QLabel* label = LabelOf(named);
    if (!label)
        return {};
    QString text = label->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

void LimitToStoredText(QLineEdit* edit, TStoredText member) {
    if (!edit || !member)
        return;
    static const bool installed = (InstallStoredTextCaptions(), true);
    (void)installed;
    const QString cls = QString::fromUtf8(member.ClassName);
    const QString name = QString::fromUtf8(member.Member);
    const int width = StoredTextWidth(cls, name);
    // Qt's default limit stands for a text without a bound.
    edit->setMaxLength(width > 0 ? width : 32767);
    edit->setProperty(StoredTextProperty, QStringLiteral("%1.%2").arg(cls, name));
}

void LimitToStoredText(QComboBox* combo, TStoredText member) {
    if (combo && combo->lineEdit())
        LimitToStoredText(combo->lineEdit(), member);
}

QString StoredTextCaption(const QString& declaringClass, const QString& member) {
    const QString key = QStringLiteral("%1.%2").arg(declaringClass, member);
    QString hidden;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        const QString bound = edit ? edit->property(StoredTextProperty).toString() : QString();
        if (bound.isEmpty() ||
            DeclaringKey(bound.section(QLatin1Char('.'), 0, 0), bound.section(QLatin1Char('.'), 1)) != key)
            continue;
        // A window still showing names it first; the wizard whose OK saves has already closed.
        const QString caption = CaptionOf(edit);
        if (caption.isEmpty())
            continue;
        if (edit->window()->isVisible())
            return caption;
        if (hidden.isEmpty())
            hidden = caption;
    }
    return hidden;
}

void InstallStoredTextCaptions() {
    osys::persist::setMemberCaptionSource([](const osys::MemberInfo& member) {
        return member.owner ? StoredTextCaption(member.owner->name, member.name) : QString();
    });
}
