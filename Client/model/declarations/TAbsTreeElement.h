protected:
void completeCreate() override;

public:
// Whether NewMember may be placed into this element's group (the element itself when it is a group,
// else its group); changes nothing.
bool CanPaste(TAbsTreeElement* NewMember, bool UniqueNames);
// Moves NewMember into asNode() when CanPaste allows it; otherwise nothing happens.
void Paste(TAbsTreeElement* NewMember, bool UniqueNames);
// The element itself when it is a group, otherwise its group (none at the top level).
TAbsTreeNode* asNode();
