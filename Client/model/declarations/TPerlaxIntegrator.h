protected:
// enabled: whether the outside document system's resolver can be created on this machine.
void completeCreate() override;
