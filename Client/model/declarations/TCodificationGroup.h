// False when NewMember is this group or one of its ancestors.
bool CanPaste(TCodificationGroup* NewMember);
