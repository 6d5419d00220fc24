protected:
/* Creation step of this class, reached by virtual call, not from outside. */
void completeCreate() override;
